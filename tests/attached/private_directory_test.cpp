// The check that a directory is one the launcher made private, on
// descriptors in memory: Windows stores on disk what these hold, while Wine
// shows only an owner and an access list made from Unix permission bits.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "attached/private_directory.h"
#include "attached/private_directory_testing.h"
#include "tests/support/test_support.h"
#include "tests/support/token_sids.h"

namespace {

PSECURITY_DESCRIPTOR descriptor_of(const std::wstring& text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                                   &descriptor, nullptr))
      << narrow(text);
  return descriptor;
}

bool is_private(const std::wstring& text, bool system_stores_descriptors) {
  PSECURITY_DESCRIPTOR descriptor = descriptor_of(text);
  bool result = descriptor_is_private(descriptor, system_stores_descriptors);
  LocalFree(descriptor);
  return result;
}

bool same_list(PACL first, PACL second) {
  return first != nullptr && second != nullptr && first->AclSize == second->AclSize &&
         memcmp(first, second, first->AclSize) == 0;
}

// True when both descriptors hold the same access list and label list.
bool same_lists(PSECURITY_DESCRIPTOR first, PSECURITY_DESCRIPTOR second) {
  BOOL present = FALSE, defaulted = FALSE;
  PACL lists[2][2] = {};
  PSECURITY_DESCRIPTOR descriptors[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    GetSecurityDescriptorDacl(descriptors[i], &present, &lists[i][0], &defaulted);
    GetSecurityDescriptorSacl(descriptors[i], &present, &lists[i][1], &defaulted);
  }
  return same_list(lists[0][0], lists[1][0]) && same_list(lists[0][1], lists[1][1]);
}

}  // namespace

TEST(PrivateDirectory, OnlyTheLaunchersOwnDescriptorWithOurOwnerPasses) {
  std::wstring user = token_sid(TokenUser);
  std::wstring dacl = L"D:P(A;OICI;FA;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  std::wstring label = L"S:(ML;OICI;NW;;;" + token_sid(TokenIntegrityLevel) + L")";
  std::wstring ours = L"O:" + user + dacl + label;
  PSECURITY_DESCRIPTOR made = nullptr;
  ASSERT_EQ(build_private_descriptor(&made), static_cast<DWORD>(ERROR_SUCCESS));
  PSECURITY_DESCRIPTOR written = descriptor_of(ours);
  ASSERT_TRUE(same_lists(made, written)) << "not the launcher's descriptor: " << narrow(ours);
  LocalFree(written);
  LocalFree(made);
  // Administrators own what an elevated administrator creates.
  bool administrators_own = token_sid(TokenOwner) == L"S-1-5-32-544";
  const struct {
    const char* what;
    std::wstring descriptor;
    bool passes;
  } cases[] = {
      {"as the launcher makes it", ours, true},
      {"owned by Administrators", L"O:BA" + dacl + label, administrators_own},
      {"owned by someone else", L"O:AN" + dacl + label, false},
      {"inheriting from its parent", L"O:" + user + L"D:" + dacl.substr(3) + label, false},
      {"granting Everyone too", L"O:" + user + dacl + L"(A;OICI;FA;;;WD)" + label, false},
      {"granting the user less",
       L"O:" + user + L"D:P(A;OICI;FR;;;" + user + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)" + label,
       false},
      {"without a label", L"O:" + user + dacl, false},
      {"labelled untrusted", L"O:" + user + dacl + L"S:(ML;OICI;NW;;;S-1-16-0)", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_private(c.descriptor, /*system_stores_descriptors=*/true), c.passes)
        << c.what << ": " << narrow(c.descriptor);
  }
}

// What Wine shows for a directory that the launcher made: the owner, then
// SYSTEM and the owner with full access, from permission bits that give
// others nothing; one that others may use shows Everyone too.
TEST(PrivateDirectory, WhereNoDescriptorIsStoredTheOwnerAndTheGranteesDecide) {
  std::wstring user = token_sid(TokenUser);
  std::wstring shown = L"O:" + user + L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;" + user + L")";
  EXPECT_TRUE(is_private(shown, /*system_stores_descriptors=*/false));
  EXPECT_FALSE(is_private(shown + L"(A;OICI;0x1200a9;;;WD)", /*system_stores_descriptors=*/false));
  EXPECT_FALSE(is_private(L"O:AND:(A;OICI;FA;;;SY)(A;OICI;FA;;;AN)",
                          /*system_stores_descriptors=*/false));
  // The whole check refuses what Wine shows.
  EXPECT_FALSE(is_private(shown, /*system_stores_descriptors=*/true));
}
