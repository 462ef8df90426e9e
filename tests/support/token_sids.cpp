/*
 * Converts SIDs to their string form and reads the current process token's user, default-owner or
 * integrity-level SID. token_sid opens the token for query, fills a fixed buffer and picks the SID
 * field by information class.
 */
#include "tests/support/token_sids.h"

#include <sddl.h>

std::wstring sid_text(PSID sid) {
  wchar_t* text = nullptr;
  ConvertSidToStringSidW(sid, &text);
  std::wstring result = text != nullptr ? text : L"";
  LocalFree(text);
  return result;
}

std::wstring token_sid(TOKEN_INFORMATION_CLASS what) {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  // Large enough for any of the three with the largest SID.
  alignas(8) unsigned char information[256];
  DWORD size = 0;
  GetTokenInformation(token, what, information, sizeof information, &size);
  CloseHandle(token);
  switch (what) {
    case TokenUser:
      return sid_text(reinterpret_cast<TOKEN_USER*>(information)->User.Sid);
    case TokenOwner:
      return sid_text(reinterpret_cast<TOKEN_OWNER*>(information)->Owner);
    default:
      // Any class other than the first two is read as a mandatory label.
      return sid_text(reinterpret_cast<TOKEN_MANDATORY_LABEL*>(information)->Label.Sid);
  }
}
