// Windows-flavoured services the module uses: module handles, resources, the current resource
// handle, last error and message boxes.
#pragma once

#include <cstdint>

#include "ky/kytypes.h"

struct KyWinModule;  // a loaded library or resource module
typedef KyWinModule* HINSTANCE;
typedef KyWinModule* HMODULE;
typedef std::uint32_t DWORD;
typedef int BOOL;
typedef std::int32_t HRESULT;  // 32 bits, so that failure codes are negative
typedef unsigned int UINT;
typedef long LONG;
typedef std::uint32_t ULONG;
typedef std::uint16_t WORD;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Message boxes: answered from the host's user-interface queue (IDOK unless another answer was
// queued).
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
KY_HOST_API int AfxMessageBox(const wchar_t* text, UINT type = MB_OK, UINT helpId = 0);

// The current resource handle is the top of one host-wide stack, or its base when the stack is
// empty; the document manager's push and pop change it. AfxSetResourceHandle replaces the current
// one (the top when pushed, else the base), so that a pop still restores what the push saved.
KY_HOST_API void AfxSetResourceHandle(HINSTANCE h);
KY_HOST_API HINSTANCE AfxGetResourceHandle();

// The handle of the library that holds an address (a module passes the address of one of its
// own functions). Handles live as long as the process: one held past an unload answers nothing.
KY_HOST_API HINSTANCE kyHostModuleHandleOf(const void* addressInModule);
