#include "attached/private_directory.h"

#include <aclapi.h>
#include <sddl.h>
#include <stdio.h>
#include <string.h>

#include "attached/private_directory_testing.h"
#include "common/held_directory.h"
#include "common/system_library.h"

// The security calls live in advapi32, which only the extracting parent needs:
// it is loaded at the first directory made, not by the loader in every run.
static void* security_function(const char* name) { return system_function(L"advapi32.dll", name); }

// Room for the descriptor text with two string SIDs of at most 184 units.
enum { DESCRIPTOR_TEXT_CAPACITY = 512 };

// Large enough for TOKEN_USER, TOKEN_OWNER or TOKEN_MANDATORY_LABEL with the
// largest SID.
enum { TOKEN_SID_CAPACITY = 256 };

// The SID of the token's user, its default owner or its integrity level,
// inside information (TOKEN_SID_CAPACITY bytes); null on failure, with the
// reason in GetLastError().
static PSID token_sid(HANDLE token, TOKEN_INFORMATION_CLASS what, void* information) {
  DWORD size = 0;
  auto get_token_information = reinterpret_cast<decltype(&GetTokenInformation)>(
      security_function("GetTokenInformation"));
  if (get_token_information == nullptr ||
      !get_token_information(token, what, information, TOKEN_SID_CAPACITY, &size)) {
    return nullptr;
  }
  switch (what) {
    case TokenUser:
      return static_cast<TOKEN_USER*>(information)->User.Sid;
    case TokenOwner:
      return static_cast<TOKEN_OWNER*>(information)->Owner;
    default:
      return static_cast<TOKEN_MANDATORY_LABEL*>(information)->Label.Sid;
  }
}

// The SID of the token's user or of its integrity level, as text; the
// caller frees it with LocalFree.
static DWORD token_sid_text(HANDLE token, TOKEN_INFORMATION_CLASS what, wchar_t** text) {
  alignas(8) unsigned char information[TOKEN_SID_CAPACITY];
  auto convert_sid_to_text = reinterpret_cast<decltype(&ConvertSidToStringSidW)>(
      security_function("ConvertSidToStringSidW"));
  if (convert_sid_to_text == nullptr) return GetLastError();
  PSID sid = token_sid(token, what, information);
  if (sid == nullptr || !convert_sid_to_text(sid, text)) return GetLastError();
  return ERROR_SUCCESS;
}

static DWORD build_descriptor_text(wchar_t* descriptor) {
  auto open_process_token =
      reinterpret_cast<decltype(&OpenProcessToken)>(security_function("OpenProcessToken"));
  if (open_process_token == nullptr) return GetLastError();
  HANDLE token = nullptr;
  if (!open_process_token(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
  wchar_t* user = nullptr;
  wchar_t* level = nullptr;
  DWORD error = token_sid_text(token, TokenUser, &user);
  if (error == ERROR_SUCCESS) error = token_sid_text(token, TokenIntegrityLevel, &level);
  CloseHandle(token);
  if (error == ERROR_SUCCESS) {
    // P: nothing is inherited from %TEMP%; OICI: everything below inherits;
    // FA: full access; NW: no write up from lower integrity levels.
    int length = swprintf(descriptor, DESCRIPTOR_TEXT_CAPACITY,
                          L"D:P(A;OICI;FA;;;%ls)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                          L"S:(ML;OICI;NW;;;%ls)",
                          user, level);
    if (length < 0) error = ERROR_INSUFFICIENT_BUFFER;
  }
  LocalFree(user);
  LocalFree(level);
  return error;
}

DWORD build_private_descriptor(PSECURITY_DESCRIPTOR* descriptor) {
  wchar_t descriptor_text[DESCRIPTOR_TEXT_CAPACITY];
  DWORD error = build_descriptor_text(descriptor_text);
  if (error != ERROR_SUCCESS) return error;
  auto text_to_descriptor =
      reinterpret_cast<decltype(&ConvertStringSecurityDescriptorToSecurityDescriptorW)>(
          security_function("ConvertStringSecurityDescriptorToSecurityDescriptorW"));
  if (text_to_descriptor == nullptr ||
      !text_to_descriptor(descriptor_text, SDDL_REVISION_1, descriptor, /*size=*/nullptr)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

DWORD create_private_directory(const wchar_t* directory, HANDLE* held) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = build_private_descriptor(&descriptor);
  if (error != ERROR_SUCCESS) return error;
  // Made and opened in one step, never an existing directory: one that
  // someone made in advance is refused, not adopted, and none can take its
  // place before the handle holds it.
  error = create_held_directory(directory, descriptor, held);
  LocalFree(descriptor);
  return error;
}

// A function of the security library, converted to its own type.
#define SECURITY_FUNCTION(name) reinterpret_cast<decltype(&name)>(security_function(#name))

// The owner that made the directory: this token's user, or Administrators
// where the token makes them the default owner of what it creates, as an
// elevated administrator's token does.
static bool owner_is_ours(PSID owner) {
  auto open_process_token = SECURITY_FUNCTION(OpenProcessToken);
  auto equal_sid = SECURITY_FUNCTION(EqualSid);
  auto create_well_known_sid = SECURITY_FUNCTION(CreateWellKnownSid);
  if (open_process_token == nullptr || equal_sid == nullptr || create_well_known_sid == nullptr) {
    return false;
  }
  HANDLE token = nullptr;
  if (!open_process_token(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  alignas(8) unsigned char user_information[TOKEN_SID_CAPACITY];
  alignas(8) unsigned char owner_information[TOKEN_SID_CAPACITY];
  PSID user = token_sid(token, TokenUser, user_information);
  PSID default_owner = token_sid(token, TokenOwner, owner_information);
  CloseHandle(token);
  alignas(8) unsigned char administrators[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof administrators;
  if (!create_well_known_sid(WinBuiltinAdministratorsSid, /*DomainSid=*/nullptr, administrators,
                             &size)) {
    return false;
  }
  if (user != nullptr && equal_sid(owner, user)) return true;
  return default_owner != nullptr && equal_sid(owner, default_owner) &&
         equal_sid(default_owner, administrators);
}

// Both lists hold the same entries in the same order, byte for byte.
static bool same_entries(PACL found, PACL expected) {
  auto get_ace = SECURITY_FUNCTION(GetAce);
  if (get_ace == nullptr || found == nullptr || expected == nullptr ||
      found->AceCount != expected->AceCount) {
    return false;
  }
  for (WORD index = 0; index < found->AceCount; ++index) {
    ACE_HEADER* found_entry = nullptr;
    ACE_HEADER* expected_entry = nullptr;
    if (!get_ace(found, index, reinterpret_cast<void**>(&found_entry)) ||
        !get_ace(expected, index, reinterpret_cast<void**>(&expected_entry)) ||
        found_entry->AceSize != expected_entry->AceSize ||
        memcmp(found_entry, expected_entry, found_entry->AceSize) != 0) {
      return false;
    }
  }
  return true;
}

// Every entry of found that grants anything grants it to someone whom an
// entry of expected grants access; entries that deny are no concern. A
// missing list grants everyone everything.
static bool grants_only_to_those_of(PACL found, PACL expected) {
  auto get_ace = SECURITY_FUNCTION(GetAce);
  auto equal_sid = SECURITY_FUNCTION(EqualSid);
  if (get_ace == nullptr || equal_sid == nullptr || found == nullptr || expected == nullptr) {
    return false;
  }
  for (WORD index = 0; index < found->AceCount; ++index) {
    ACCESS_ALLOWED_ACE* entry = nullptr;
    if (!get_ace(found, index, reinterpret_cast<void**>(&entry))) return false;
    if (entry->Header.AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (entry->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    bool granted_by_expected = false;
    for (WORD known = 0; known < expected->AceCount && !granted_by_expected; ++known) {
      ACCESS_ALLOWED_ACE* expected_entry = nullptr;
      granted_by_expected = get_ace(expected, known, reinterpret_cast<void**>(&expected_entry)) &&
                            equal_sid(&entry->SidStart, &expected_entry->SidStart);
    }
    if (!granted_by_expected) return false;
  }
  return true;
}

enum descriptor_list_kind { ACCESS_LIST, LABEL_LIST };

// The access list, or the list that holds the mandatory label (and nothing
// else here); null when the descriptor has none.
static PACL descriptor_list(PSECURITY_DESCRIPTOR descriptor, descriptor_list_kind kind) {
  auto get_list = kind == ACCESS_LIST ? SECURITY_FUNCTION(GetSecurityDescriptorDacl)
                                      : SECURITY_FUNCTION(GetSecurityDescriptorSacl);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  if (get_list == nullptr || !get_list(descriptor, &present, &list, &defaulted) || !present) {
    return nullptr;
  }
  return list;
}

static bool access_list_is_protected(PSECURITY_DESCRIPTOR descriptor) {
  auto get_control = SECURITY_FUNCTION(GetSecurityDescriptorControl);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  return get_control != nullptr && get_control(descriptor, &control, &revision) &&
         (control & SE_DACL_PROTECTED) != 0;
}

bool descriptor_is_private(PSECURITY_DESCRIPTOR descriptor, bool system_stores_descriptors) {
  auto get_owner = SECURITY_FUNCTION(GetSecurityDescriptorOwner);
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (get_owner == nullptr || !get_owner(descriptor, &owner, &defaulted) || owner == nullptr ||
      !owner_is_ours(owner)) {
    return false;
  }
  PSECURITY_DESCRIPTOR expected = nullptr;
  if (build_private_descriptor(&expected) != ERROR_SUCCESS) return false;
  bool is_private =
      system_stores_descriptors
          ? access_list_is_protected(descriptor) &&
                same_entries(descriptor_list(descriptor, ACCESS_LIST),
                             descriptor_list(expected, ACCESS_LIST)) &&
                same_entries(descriptor_list(descriptor, LABEL_LIST),
                             descriptor_list(expected, LABEL_LIST))
          : grants_only_to_those_of(descriptor_list(descriptor, ACCESS_LIST),
                                    descriptor_list(expected, ACCESS_LIST));
  LocalFree(expected);
  return is_private;
}

// Wine keeps no descriptor for a file: asked for one, it makes one up from
// the Unix owner and permission bits (the owner, SYSTEM, and Everyone where
// others may use the file), unprotected and without a label, whatever the
// file was created with. Only Wine's ntdll exports wine_get_version.
static bool system_stores_file_descriptors() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

bool directory_is_private(HANDLE directory) {
  auto get_security_info = SECURITY_FUNCTION(GetSecurityInfo);
  if (get_security_info == nullptr) return false;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (get_security_info(directory, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                            LABEL_SECURITY_INFORMATION,
                        /*ppsidOwner=*/nullptr, /*ppsidGroup=*/nullptr, /*ppDacl=*/nullptr,
                        /*ppSacl=*/nullptr, &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool is_private = descriptor_is_private(descriptor, system_stores_file_descriptors());
  LocalFree(descriptor);
  return is_private;
}
