// Command-line arguments for the application's entry, as UTF-8 texts.
#pragma once

#include <string>
#include <vector>

// Every argument after the program's own name, in order; one that cannot be converted stays as "".
std::vector<std::string> CollectArguments();

// UTF-16 to UTF-8; at most 32767 code units are read; invalid input (an unpaired surrogate) gives "".
std::string WideToUtf8(const wchar_t* text);
