// Host built-in commands and running the command line (the host program and tests use these).
#pragma once
#ifndef KY_HOST_INTERNAL
#error "kyhost/ headers are not part of the platform seam; the module may include only ky/"
#endif

#include "ky/kytypes.h"

class KyApDocument;

typedef void (*KyHostCommandFn)();

// Built-ins live outside the module command stack: dispatch looks registered commands up first,
// then built-ins ("." before a name reverses that). The function runs on the current document.
KY_HOST_API void kyedHostAddBuiltin(const wchar_t* globalName, KyHostCommandFn fn, int flags = 0);
KY_HOST_API void kyedHostRemoveBuiltin(const wchar_t* globalName);
KY_HOST_API bool kyedHostIsBuiltin(const wchar_t* globalName);
// A function command: typing NAME or "(C:NAME)" runs it; its lock-time name is "(C:NAME)".
KY_HOST_API void kyedHostDefineFunctionCommand(const wchar_t* name, KyHostCommandFn fn);
KY_HOST_API void kyedHostRemoveFunctionCommand(const wchar_t* name);

// Types text on a document's command line (script text sets CMDACTIVE bit 4 while it runs).
KY_HOST_API void kyedHostType(KyApDocument* doc, const wchar_t* text, bool fromScript = false);
// Runs commands of the current document, and of any document made current meanwhile, until no
// input is left and no command is active.
KY_HOST_API void kyedHostRunUntilIdle();
// For a request that reads "'NAME" while a command runs: runs the transparent command NAME
// (CMDACTIVE 2) and answers true; false (nothing run) when NAME is no transparent command.
KY_HOST_API bool kyedHostTryTransparent(const wchar_t* token);
