/*
 * condmgr: the stand-in Conduit Manager. It keeps one registration per creator
 * identifier (four characters): the conduit's file name, the conduit's display name and
 * the folder that holds the conduit. Registrations live in the registry under
 * HKEY_LOCAL_MACHINE\Software\Orven\Conduit Manager\<creator>, values "File", "Name" and
 * "Folder".
 *
 * Texts are in the system's multibyte code page. Every call uses the stdcall convention,
 * is exported by its plain name and returns CM_OK or one of the negative codes below.
 * A call that fills a buffer takes the address of its size in bytes; when the text and
 * its terminating NUL do not fit, nothing is written to the buffer, the size is set to
 * what would be needed and the result is CM_ERR_BUFFER_TOO_SMALL.
 */
#ifndef CONDMGR_H
#define CONDMGR_H

#include <stdint.h>

#if defined(CONDMGR_BUILDING)
#define CONDMGR_API /* the export list names the calls */
#else
#define CONDMGR_API __declspec(dllimport)
#endif
#define CONDMGR_CALL __stdcall

#define CM_OK 0
#define CM_ERR_NOT_REGISTERED (-1001)
#define CM_ERR_BAD_CREATOR (-1002)     /* not four characters from space to tilde, or a backslash */
#define CM_ERR_BAD_ARGUMENT (-1003)    /* a null pointer, a negative size, an empty file name */
#define CM_ERR_BUFFER_TOO_SMALL (-1004)
#define CM_ERR_REGISTRY (-1005)        /* the registry refused to read or write */

#ifdef __cplusplus
extern "C" {
#endif

/* The file name of the conduit registered for the creator. */
CONDMGR_API int32_t CONDMGR_CALL CmGetCreatorName(const char* creator, char* fileName, int32_t* size);
/* The display name and the folder of that conduit. */
CONDMGR_API int32_t CONDMGR_CALL CmGetConduitName(const char* creator, char* name, int32_t* size);
CONDMGR_API int32_t CONDMGR_CALL CmGetConduitFolder(const char* creator, char* folder, int32_t* size);

/* Registers a conduit for the creator, replacing what was registered for it. */
CONDMGR_API int32_t CONDMGR_CALL CmRegisterConduit(const char* creator, const char* fileName, const char* name,
                                                   const char* folder);
/* Removes the creator's registration; CM_ERR_NOT_REGISTERED when there was none. */
CONDMGR_API int32_t CONDMGR_CALL CmRemoveConduitByCreatorID(const char* creator);

#ifdef __cplusplus
}
#endif

#endif
