#pragma once
// How Windows PowerShell ends a -Command text whose Start-Process -Verb RunAs was declined at the consent
// prompt. PowerShell raises the cancellation ("The operation was canceled by the user", Win32 error 1223) as a
// statement-terminating error: -ErrorAction on the cmdlet does not govern it. So:
//   - inside try { }, control goes to the catch block (its `exit N` ends the process with N);
//   - elsewhere the error is printed and the next statement runs, the assigned variable staying $null, unless
//     $ErrorActionPreference was set to Stop before, which makes the error end the script (exit code 1);
//   - `exit $p.ExitCode` with $p null is `exit $null`, exit code 0;
//   - a script that ends without exit has exit code 1 when its last statement failed, else 0.
// Plain C++ on wide strings, shared by the Windows stand-in powershell.exe and the Linux tests.
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

namespace talvex::standin {

// A code the model gives when the command holds a statement it cannot judge; tests then fail loudly.
inline constexpr int kCannotModel = 99;

namespace detail {

inline std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

inline std::wstring trim(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return {};
  return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Index just past the quoted text starting at `at` (PowerShell: '' inside '...', `x inside "...").
inline size_t skipQuoted(const std::wstring& text, size_t at) {
  const wchar_t quote = text[at];
  size_t i = at + 1;
  while (i < text.size()) {
    if (quote == L'"' && text[i] == L'`') {
      i += 2;
      continue;
    }
    if (text[i] == quote) {
      if (quote == L'\'' && i + 1 < text.size() && text[i + 1] == L'\'') {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

// Index just past the bracket matching the one at `at` ({ or ( ), quotes respected.
inline size_t skipGroup(const std::wstring& text, size_t at) {
  const wchar_t open = text[at];
  const wchar_t close = open == L'{' ? L'}' : L')';
  int depth = 0;
  for (size_t i = at; i < text.size();) {
    const wchar_t c = text[i];
    if (c == L'\'' || c == L'"') {
      i = skipQuoted(text, i);
      continue;
    }
    if (c == open) ++depth;
    if (c == close && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

// Top-level statements: split at ';' and line breaks outside quotes and brackets. A `try {..}` keeps its
// `catch {..}` and `finally {..}`; an `if (..) {..}` keeps its `else {..}`.
inline std::vector<std::wstring> statements(const std::wstring& text) {
  std::vector<std::wstring> out;
  std::wstring current;
  auto flush = [&] {
    const std::wstring s = trim(current);
    if (!s.empty()) out.push_back(s);
    current.clear();
  };
  for (size_t i = 0; i < text.size();) {
    const wchar_t c = text[i];
    if (c == L'\'' || c == L'"') {
      const size_t end = skipQuoted(text, i);
      current += text.substr(i, end - i);
      i = end;
    } else if (c == L'{' || c == L'(') {
      const size_t end = skipGroup(text, i);
      current += text.substr(i, end - i);
      i = end;
      if (c == L'{') {
        // A block may be followed by its continuation.
        size_t next = text.find_first_not_of(L" \t\r\n", i);
        if (next != std::wstring::npos) {
          const std::wstring rest = lower(text.substr(next, 7));
          if (rest.rfind(L"catch", 0) == 0 || rest.rfind(L"finally", 0) == 0 || rest.rfind(L"else", 0) == 0) {
            current += L' ';
            i = next;
          }
        }
      }
    } else if (c == L';' || c == L'\n') {
      flush();
      ++i;
    } else {
      current += c;
      ++i;
    }
  }
  flush();
  return out;
}

// The text inside the first {..} at or after `from`.
inline std::wstring blockAfter(const std::wstring& statement, size_t from) {
  const size_t open = statement.find(L'{', from);
  if (open == std::wstring::npos) return {};
  const size_t end = skipGroup(statement, open);
  return statement.substr(open + 1, end - open - 2);
}

inline bool startsWithWord(const std::wstring& statement, const wchar_t* word) {
  const std::wstring l = lower(statement);
  const std::wstring w = word;
  return l.rfind(w, 0) == 0 && (l.size() == w.size() || !std::iswalnum(l[w.size()]));
}

struct Run {
  std::optional<int> exitCode;  // set when an exit statement (or a terminating error) ended the script
  bool lastFailed = false;
  bool stopPreference = false;
};

// A value built only from the variable that Start-Process would have set: $null.
inline bool isNullValue(const std::wstring& expression) {
  const std::wstring e = trim(lower(expression));
  return e == L"$null" || e.rfind(L"$p", 0) == 0;
}

inline std::optional<bool> condition(const std::wstring& text) {
  std::wstring c = trim(lower(text));
  if (c.rfind(L"-not ", 0) == 0 || c.rfind(L"!", 0) == 0) {
    c = trim(c.substr(c[0] == L'!' ? 1 : 5));
    if (isNullValue(c)) return true;
    return std::nullopt;
  }
  for (const wchar_t* op : {L" -eq ", L" -ne "}) {
    const size_t at = c.find(op);
    if (at == std::wstring::npos) continue;
    const std::wstring left = c.substr(0, at), right = c.substr(at + 4);
    const bool equal = std::wstring(op) == L" -eq ";
    const bool leftNull = isNullValue(left), rightNull = isNullValue(right);
    if (leftNull && rightNull) return equal;
    // $null compared with anything else (a number) is never equal.
    if (leftNull || rightNull) return !equal;
  }
  if (isNullValue(c)) return false;
  return std::nullopt;
}

inline void runStatements(const std::vector<std::wstring>& list, Run& run);

inline void runStatement(const std::wstring& statement, Run& run) {
  const std::wstring l = lower(statement);
  if (startsWithWord(statement, L"try")) {
    const std::wstring body = blockAfter(statement, 0);
    if (lower(body).find(L"start-process") == std::wstring::npos) {
      runStatements(statements(body), run);
      return;
    }
    const size_t open = statement.find(L'{');
    const size_t catchAt = l.find(L"catch", skipGroup(statement, open));
    if (catchAt == std::wstring::npos) {  // try/finally: the error goes on as if outside
      run.lastFailed = true;
      if (run.stopPreference) run.exitCode = 1;
      return;
    }
    run.lastFailed = false;
    runStatements(statements(blockAfter(statement, catchAt)), run);
    return;
  }
  if (l.find(L"start-process") != std::wstring::npos) {
    run.lastFailed = true;
    if (run.stopPreference) run.exitCode = 1;
    return;
  }
  if (startsWithWord(statement, L"exit")) {
    const std::wstring value = trim(statement.substr(4));
    if (value.empty() || isNullValue(value)) {
      run.exitCode = 0;
    } else {
      try {
        run.exitCode = std::stoi(value);
      } catch (...) {
        run.exitCode = kCannotModel;
      }
    }
    return;
  }
  if (startsWithWord(statement, L"if")) {
    const size_t open = statement.find(L'(');
    if (open == std::wstring::npos) {
      run.exitCode = kCannotModel;
      return;
    }
    const size_t close = skipGroup(statement, open);
    const std::optional<bool> holds = condition(statement.substr(open + 1, close - open - 2));
    if (!holds) {
      run.exitCode = kCannotModel;
      return;
    }
    if (*holds) {
      runStatements(statements(blockAfter(statement, close)), run);
    } else {
      const size_t elseAt = l.find(L"else", close);
      if (elseAt != std::wstring::npos) runStatements(statements(blockAfter(statement, elseAt)), run);
    }
    return;
  }
  if (l.rfind(L"$erroractionpreference", 0) == 0) {
    run.stopPreference = l.find(L"stop") != std::wstring::npos;
  }
  run.lastFailed = false;
}

inline void runStatements(const std::vector<std::wstring>& list, Run& run) {
  for (const std::wstring& statement : list) {
    runStatement(statement, run);
    if (run.exitCode) return;
  }
}

}  // namespace detail

// PowerShell's exit code for `powershell.exe -Command <command>` when the operator declines the consent
// prompt that the command's Start-Process -Verb RunAs shows.
inline int exitCodeAfterDeclinedConsent(const std::wstring& command) {
  detail::Run run;
  detail::runStatements(detail::statements(command), run);
  if (run.exitCode) return *run.exitCode;
  return run.lastFailed ? 1 : 0;
}

}  // namespace talvex::standin
