// Linux stand-in for powershell.exe whose consent prompt is always declined: prints PowerShell's cancellation
// error and exits as PowerShell would with the -Command text it was given (powershell_model.h).
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "powershell_model.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  const char* command = argc > 3 ? argv[3] : "";
  std::wstring wide(std::mbstowcs(nullptr, command, 0) + 1, L'\0');
  wide.resize(std::mbstowcs(wide.data(), command, wide.size()));
  std::fputs("Start-Process : This command cannot be run due to the error: The operation was canceled by the user.\n",
             stderr);
  return talvex::standin::exitCodeAfterDeclinedConsent(wide) & 0xFF;
}
