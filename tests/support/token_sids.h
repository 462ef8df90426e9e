// SIDs as text, and those of the running process's token.
#pragma once

#include <windows.h>

#include <string>

// The text form of sid ("S-1-5-18"); empty when it cannot be converted.
std::wstring sid_text(PSID sid);

// The SID of the token's user (TokenUser), its default owner for what it
// creates (TokenOwner) or its integrity level (TokenIntegrityLevel).
std::wstring token_sid(TOKEN_INFORMATION_CLASS what);
