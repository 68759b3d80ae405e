/*
 * ozconduit: the HotSync conduit that downloads the camera's pictures during a HotSync
 * operation. The host loads the library and calls these six entry points, one at a time,
 * on its own thread. All use C linkage and the cdecl convention and are exported by their
 * plain names; results are codes of the host's error space, 0 for success.
 */
#ifndef OZCONDUIT_H
#define OZCONDUIT_H

#include <stdint.h>

#if defined(_WIN32)
#define OZCONDUIT_CALL __cdecl
#if defined(OZCONDUIT_BUILDING)
#define OZCONDUIT_API __declspec(dllexport)
#else
#define OZCONDUIT_API __declspec(dllimport)
#endif
#else
#define OZCONDUIT_CALL
#define OZCONDUIT_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the host's sync request record, as far as the conduit reads it. */
#define OZCONDUIT_SYNC_REQUEST_SIZE 1198

/*
 * One HotSync operation: `host` must be non-null (nothing else is done with it);
 * `syncRequest` holds the action (offset 0), the user's desktop folder (4), the user's
 * name (516) and the address of the picture database's name (772). Results: 0; -1 (no
 * run); 0x1007 (too little disk space, or a picture the image library could not finish);
 * 0x100A; 0x100C (a chunk refused); 0x1010 (a record of a picture group unreadable); or
 * the Sync Manager's own code.
 */
OZCONDUIT_API int32_t OZCONDUIT_CALL OpenConduit(void* host, void* syncRequest);

/* The conduit's name into `buffer` (cleared over the low 16 bits of `size`). Result 0. */
OZCONDUIT_API int32_t OZCONDUIT_CALL GetConduitName(char* buffer, int32_t size);

/* 0x0101. */
OZCONDUIT_API int32_t OZCONDUIT_CALL GetConduitVersion(void);

/*
 * Facts for the host: type 0 the display name (argument: 1 and 80), 1 the value 0x500, 2
 * the default action 2. Results: 0, 0x1070, 0x1071, 0x1073, 0x1074, 0x1075, 0x1077.
 */
OZCONDUIT_API int32_t OZCONDUIT_CALL GetConduitInfo(int32_t infoType, void* argument, void* output, uint32_t* size);

/* The configuration dialogs. */
OZCONDUIT_API int32_t OZCONDUIT_CALL ConfigureConduit(void* preferences);
OZCONDUIT_API int32_t OZCONDUIT_CALL CfgConduit(int32_t configType, void* configRecord, uint32_t* recordSize);

#ifdef __cplusplus
}
#endif

#endif /* OZCONDUIT_H */
