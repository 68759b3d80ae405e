/*
 * ozuninst: takes the camera conduit's registration away from the HotSync Manager while
 * the software is being removed.
 *
 * The uninstaller loads the library and calls UninstInitialize once. The library reads
 * the HotSync folder from the uninstaller's own command line ("-c" followed by a path in
 * that folder, quoted or not), asks a running HotSync Manager to quit, removes the
 * registration for the creator "VOZA" from the Conduit Manager of that folder when it
 * names ozconduit.dll, and starts the HotSync Manager again. It tells the user of the
 * two failures it can meet in message boxes of its own (French texts).
 *
 * Both calls take three 32-bit arguments that they ignore, use the stdcall convention
 * and are exported by their plain names.
 */
#ifndef OZUNINST_H
#define OZUNINST_H

#include <stdint.h>

#if defined(OZUNINST_BUILDING)
#define OZUNINST_API /* the export list names the calls */
#else
#define OZUNINST_API __declspec(dllimport)
#endif
#define OZUNINST_CALL __stdcall

#ifdef __cplusplus
extern "C" {
#endif

/* 0 once the HotSync Manager has been started again (or could not be: the user has been
   told), -1 when the Conduit Manager library could not be loaded (the user has been told;
   nothing was removed and the HotSync Manager was not started). */
OZUNINST_API int32_t OZUNINST_CALL UninstInitialize(int32_t reserved1, int32_t reserved2, int32_t reserved3);

/* Does nothing; 0. */
OZUNINST_API int32_t OZUNINST_CALL UninstUnInitialize(int32_t reserved1, int32_t reserved2, int32_t reserved3);

/* Signature of both calls, for callers that look them up by name. */
typedef int32_t(OZUNINST_CALL* OzUninstEntry)(int32_t, int32_t, int32_t);

#ifdef __cplusplus
}
#endif

#endif
