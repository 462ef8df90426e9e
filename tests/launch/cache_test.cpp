// Launches whose pack chose a lasting directory, a cache: published whole by
// the first launch, verified and used by the next, replaced when broken,
// left alone when it is not ours, shared by simultaneous first launches,
// and removed once unused for long. The launchers try the cache
// "{TEMP}\caches\{CONTENT}" first and a per-launch directory second; each
// test gives its launches a temporary directory of their own.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "attached/private_directory.h"
#include "target/target_name.h"
#include "tests/support/launch_driver.h"
#include "tests/support/private_temporary.h"
#include "tests/support/test_support.h"
#include "tests/support/unix_links.h"

namespace {

// The marker at the top of a cache, and where it records the last use.
const wchar_t kMarkerName[] = L"\\.onefile-cache";
const size_t kMarkerLength = 64;
const LONG kMarkerUsedOffset = 56;
const size_t kMarkerKeyOffset = 16;
const ULONGLONG kIntervalsPerDay = 864000000000ull;

struct ReportedLaunch {
  LaunchResult result;
  std::wstring directory;
};

std::wstring report_path_for(const std::wstring& scratch, int index) {
  return scratch + L"\\report" + std::to_wstring(index);
}

Launch start_reporting(const wchar_t* launcher, const std::wstring& report_path) {
  DeleteFileW(report_path.c_str());
  return start_launcher(launcher_path(launcher), L"tool", L"report=" + report_path);
}

ReportedLaunch finish_reporting(Launch* launch, const std::wstring& report_path) {
  ReportedLaunch reported;
  reported.result = finish_launch(launch);
  if (path_exists(report_path)) reported.directory = reported_target_directory(read_report(report_path));
  return reported;
}

ReportedLaunch run_reporting(const wchar_t* launcher, const std::wstring& scratch) {
  std::wstring report_path = report_path_for(scratch, 0);
  Launch launch = start_reporting(launcher, report_path);
  return finish_reporting(&launch, report_path);
}

// The names in directory, but "." and "..".
std::set<std::wstring> entries(const std::wstring& directory) {
  std::set<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((directory + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.insert(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

FILETIME last_write_time(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}

bool same_time(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

void overwrite(const std::wstring& path, LONG offset, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path);
  SetFilePointer(file, offset, nullptr, FILE_BEGIN);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

void truncate(const std::wstring& path, LONG length) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(path);
  SetFilePointer(file, length, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
}

// Makes the cache's marker say it was last used days ago.
void age_cache(const std::wstring& cache, int days) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULONGLONG time = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32 | now.dwLowDateTime) -
                   days * kIntervalsPerDay;
  overwrite(cache + kMarkerName, kMarkerUsedOffset,
            std::string(reinterpret_cast<const char*>(&time), sizeof time));
}

class Cache : public ::testing::Test {
 protected:
  Cache()
      : temporary_(L"cache"),
        scratch_(scratch_directory(L"cache")),
        caches_(temporary_.path() + L"\\caches") {}

  // A first launch, which publishes the cache; gives its path.
  std::wstring published() {
    ReportedLaunch first = run_reporting(L"cache_launcher", scratch_);
    EXPECT_EQ(first.result.exit_code, 0u) << first.result.output;
    EXPECT_EQ(first.directory.compare(0, caches_.size() + 1, caches_ + L"\\"), 0)
        << narrow(first.directory);
    return first.directory;
  }

  PrivateTemporaryDirectory temporary_;
  std::wstring scratch_;
  std::wstring caches_;
};

}  // namespace

TEST_F(Cache, TheFirstLaunchPublishesAWholeCacheAndTheNextUsesItAsItIs) {
  std::wstring cache = published();
  ASSERT_TRUE(is_directory(cache)) << "a cache is not deleted at the end";
  EXPECT_EQ(cache.size(), caches_.size() + 1 + 16) << "named by the 16 digits of the content key";
  EXPECT_EQ(entries(caches_), std::set<std::wstring>{cache.substr(caches_.size() + 1)})
      << "the staging directory went into the cache";
  std::string marker = read_whole_file(cache + kMarkerName);
  ASSERT_EQ(marker.size(), kMarkerLength);
  EXPECT_EQ(marker.substr(kMarkerKeyOffset, 16), narrow(cache.substr(caches_.size() + 1)));
  FILETIME library_written = last_write_time(cache + L"\\app.dll");
  Sleep(20);

  ReportedLaunch second = run_reporting(L"cache_launcher", scratch_);
  EXPECT_EQ(second.result.exit_code, 0u) << second.result.output;
  EXPECT_EQ(second.directory, cache);
  EXPECT_TRUE(same_time(last_write_time(cache + L"\\app.dll"), library_written))
      << "the second launch unpacked again";
  std::string used = read_whole_file(cache + kMarkerName);
  ASSERT_EQ(used.size(), kMarkerLength);
  EXPECT_EQ(used.substr(0, kMarkerUsedOffset), marker.substr(0, kMarkerUsedOffset));
  EXPECT_NE(used.substr(kMarkerUsedOffset), marker.substr(kMarkerUsedOffset))
      << "the use was not recorded";
}

// Published by the first launch or found by the second, the cache is held
// while the application runs: nobody renames it away and puts another in
// its place.
TEST_F(Cache, WhileTheApplicationRunsTheCacheCannotBeRenamed) {
  for (const char* start : {"first", "second"}) {
    SCOPED_TRACE(start);
    std::wstring report_path = report_path_for(scratch_, 0);
    std::wstring ready = scratch_ + L"\\ready", go_on = scratch_ + L"\\go_on";
    DeleteFileW(ready.c_str());
    DeleteFileW(go_on.c_str());
    DeleteFileW(report_path.c_str());
    Launch launch = start_launcher(launcher_path(L"cache_launcher"), L"tool",
                                   L"report=" + report_path + L";ready=" + ready +
                                       L";wait_file=" + go_on);
    ASSERT_TRUE(wait_for_file(ready, 30000));
    std::wstring cache = reported_target_directory(read_report(report_path));
    std::wstring moved = scratch_ + L"\\moved";
    EXPECT_FALSE(MoveFileExW(cache.c_str(), moved.c_str(), 0)) << "renamed while in use";
    write_whole_file(go_on, "");
    LaunchResult result = finish_launch(&launch);
    EXPECT_EQ(result.exit_code, 0u) << result.output;
    EXPECT_TRUE(is_directory(cache));
  }
}

TEST_F(Cache, ABrokenCacheOfOursIsReplacedAndTheLaunchRuns) {
  struct Damage {
    const char* what;
    std::function<void(const std::wstring&)> apply;
  };
  std::vector<Damage> damages = {
      {"a missing file", [](const std::wstring& c) { DeleteFileW((c + L"\\data\\readme.txt").c_str()); }},
      {"a resized file", [](const std::wstring& c) { truncate(c + L"\\data\\readme.txt", 10); }},
      {"an added file", [](const std::wstring& c) { write_whole_file(c + L"\\data\\extra.txt", "x"); }},
      {"a renamed file",
       [](const std::wstring& c) {
         MoveFileW((c + L"\\data\\readme.txt").c_str(), (c + L"\\data\\readme.txu").c_str());
       }},
      {"a foreign marker", [](const std::wstring& c) {
         overwrite(c + kMarkerName, kMarkerKeyOffset, "0123456789abcdef"); }},
      {"a marker cut short", [](const std::wstring& c) { truncate(c + kMarkerName, 40); }},
      {"no marker", [](const std::wstring& c) { DeleteFileW((c + kMarkerName).c_str()); }},
  };
  std::wstring cache = published();
  std::string library = read_whole_file(cache + L"\\app.dll");
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    damage.apply(cache);
    ReportedLaunch launch = run_reporting(L"cache_launcher", scratch_);
    EXPECT_EQ(launch.result.exit_code, 0u) << launch.result.output;
    EXPECT_EQ(launch.directory, cache);
    EXPECT_EQ(read_whole_file(cache + L"\\data\\readme.txt").size(), 300u);
    EXPECT_FALSE(path_exists(cache + L"\\data\\extra.txt"));
    EXPECT_EQ(read_whole_file(cache + kMarkerName).size(), kMarkerLength);
    EXPECT_EQ(read_whole_file(cache + L"\\app.dll"), library);
    EXPECT_EQ(entries(caches_).size(), 1u);
  }
}

TEST_F(Cache, ALinkInTheCachesPlaceIsNeverUsedAndTheLaunchRunsElsewhere) {
  std::wstring cache = published();
  std::wstring planted = scratch_ + L"\\planted";
  remove_unix_tree(planted);
  ASSERT_TRUE(MoveFileW(cache.c_str(), planted.c_str())) << GetLastError();
  ASSERT_TRUE(make_unix_symlink(planted, cache));
  std::set<std::wstring> planted_files = entries(planted);

  ReportedLaunch launch = run_reporting(L"cache_launcher", scratch_);
  EXPECT_EQ(launch.result.exit_code, 0u) << launch.result.output;
  EXPECT_NE(launch.directory, cache);
  EXPECT_EQ(launch.directory.compare(0, temporary_.path().size() + 9,
                                     temporary_.path() + L"\\" TARGET_NAME_PREFIX),
            0)
      << "not the per-launch fallback: " << narrow(launch.directory);
  EXPECT_FALSE(path_exists(launch.directory));
  EXPECT_EQ(entries(planted), planted_files) << "the link's target was changed";
  remove_unix_tree(planted);
}

TEST_F(Cache, AStagingDirectoryThatAKilledLaunchLeftIsSwept) {
  ReportedLaunch first = run_reporting(L"cache_launcher", scratch_);
  ASSERT_EQ(first.result.exit_code, 0u) << first.result.output;
  // Named and protected as a launch stages, by a process that has ended.
  std::wstring staging = caches_ + L"\\" TARGET_NAME_PREFIX + std::to_wstring(first.result.process_id) +
                         L"_123456_AAAAAAAAAAA";
  HANDLE held = nullptr;
  ASSERT_EQ(create_private_directory(staging.c_str(), &held), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(held);
  write_whole_file(staging + L"\\app.dll", "half written");

  ReportedLaunch next = run_reporting(L"cache_launcher", scratch_);
  EXPECT_EQ(next.result.exit_code, 0u) << next.result.output;
  EXPECT_EQ(next.directory, first.directory);
  EXPECT_FALSE(path_exists(staging)) << "left behind: " << narrow(staging);
}

// What a program of the same user can do before an elevated launch: make
// the cache's directory itself, with the files and the marker of a sound
// cache inside, or hand it to another owner. Neither is ours: it is not
// used, nothing in it is touched, and the launch runs in a per-launch
// directory. (A directory with a lower integrity label is refused by the
// same check; only Windows stores labels, Wine refuses to set one.)
TEST_F(Cache, ADirectoryThatIsNotOursIsNeverUsedNorTouched) {
  struct Planting {
    const char* what;
    std::function<bool(const std::wstring&)> plant;
  };
  std::wstring aside = scratch_ + L"\\aside";
  const Planting plantings[] = {
      {"made by someone else, holding a sound cache's files and marker",
       [&](const std::wstring& cache) {
         remove_tree(aside);
         if (!MoveFileW(cache.c_str(), aside.c_str()) || !CreateDirectoryW(cache.c_str(), nullptr)) {
           return false;
         }
         for (const std::wstring& name : entries(aside)) {
           if (!MoveFileW((aside + L"\\" + name).c_str(), (cache + L"\\" + name).c_str())) return false;
         }
         return true;
       }},
      {"given to another owner", [](const std::wstring& cache) {
         return give_to_another_unix_user(cache);
       }},
  };
  for (const Planting& planting : plantings) {
    SCOPED_TRACE(planting.what);
    std::wstring cache = published();
    ASSERT_TRUE(planting.plant(cache));
    std::set<std::wstring> files = entries(cache);
    std::string marker = read_whole_file(cache + kMarkerName);
    FILETIME library_written = last_write_time(cache + L"\\app.dll");

    ReportedLaunch launch = run_reporting(L"cache_launcher", scratch_);
    EXPECT_EQ(launch.result.exit_code, 0u) << launch.result.output;
    EXPECT_NE(launch.directory, cache) << "adopted";
    EXPECT_EQ(launch.directory.compare(0, temporary_.path().size() + 9,
                                       temporary_.path() + L"\\" TARGET_NAME_PREFIX),
              0)
        << narrow(launch.directory);
    EXPECT_EQ(entries(cache), files);
    EXPECT_EQ(read_whole_file(cache + kMarkerName), marker) << "its use was recorded";
    EXPECT_TRUE(same_time(last_write_time(cache + L"\\app.dll"), library_written));
    remove_unix_tree(cache);
  }
}

// --cache puts the cache under the user's local application data, which
// only the shell reports. The parent asks it and pins the answer, so that
// the child names the same directory without loading the shell library:
// the application starts with the few system libraries it always had.
TEST_F(Cache, TheShortFormCachesUnderLocalApplicationDataAndTheChildStaysLean) {
  std::wstring cache;
  for (const char* start : {"first", "second"}) {
    SCOPED_TRACE(start);
    std::wstring report_path = report_path_for(scratch_, 0);
    DeleteFileW(report_path.c_str());
    LaunchResult result = run_launcher(launcher_path(L"short_form_cache_launcher"), L"tool",
                                       L"report=" + report_path);
    EXPECT_EQ(result.exit_code, 0u) << result.output;
    Report report = read_report(report_path);
    std::wstring directory = reported_target_directory(report);
    EXPECT_NE(directory.find(L"\\AppData\\Local\\onefile\\"), std::wstring::npos)
        << narrow(directory);
    if (cache.empty()) cache = directory;
    EXPECT_EQ(directory, cache);
    EXPECT_EQ(field(report, L"loaded_at_entry"), L"");
  }
  remove_tree(cache);
}

TEST_F(Cache, SimultaneousFirstLaunchesAllRunAndOneCacheRemains) {
  const int kLaunches = 8;
  std::vector<Launch> launches;
  for (int i = 0; i < kLaunches; ++i) {
    launches.push_back(start_reporting(L"cache_launcher", report_path_for(scratch_, i)));
  }
  std::set<std::wstring> directories;
  for (int i = 0; i < kLaunches; ++i) {
    ReportedLaunch launch = finish_reporting(&launches[i], report_path_for(scratch_, i));
    EXPECT_EQ(launch.result.exit_code, 0u) << launch.result.output;
    directories.insert(launch.directory);
  }
  ASSERT_EQ(directories.size(), 1u) << "every launch uses the one published cache";
  std::wstring cache = *directories.begin();
  EXPECT_EQ(entries(caches_), std::set<std::wstring>{cache.substr(caches_.size() + 1)})
      << "a staging directory stayed";
  EXPECT_TRUE(is_directory(cache));
}

TEST_F(Cache, TwoBuildsAtOnceGetTwoCachesAndBothRun) {
  std::wstring first_report = report_path_for(scratch_, 1);
  std::wstring second_report = report_path_for(scratch_, 2);
  Launch first = start_reporting(L"cache_launcher", first_report);
  Launch second = start_reporting(L"other_build_cache_launcher", second_report);
  ReportedLaunch one = finish_reporting(&first, first_report);
  ReportedLaunch other = finish_reporting(&second, second_report);
  EXPECT_EQ(one.result.exit_code, 0u) << one.result.output;
  EXPECT_EQ(other.result.exit_code, 0u) << other.result.output;
  EXPECT_NE(one.directory, other.directory);
  EXPECT_EQ(entries(caches_).size(), 2u);
  EXPECT_TRUE(path_exists(other.directory + L"\\data\\other.txt"));
  EXPECT_FALSE(path_exists(one.directory + L"\\data\\other.txt"));
}

TEST_F(Cache, CachesBesideUnusedForLongGoAndEveryOtherStays) {
  // Three caches of another build, by renaming what its launches publish:
  // one used recently, one long ago, and one long ago but in use now.
  std::wstring other = run_reporting(L"other_build_cache_launcher", scratch_).directory;
  ASSERT_FALSE(other.empty());
  std::wstring recent = caches_ + L"\\recent";
  std::wstring old = caches_ + L"\\old";
  ASSERT_TRUE(MoveFileW(other.c_str(), recent.c_str())) << GetLastError();
  ASSERT_EQ(run_reporting(L"other_build_cache_launcher", scratch_).directory, other);
  ASSERT_TRUE(MoveFileW(other.c_str(), old.c_str())) << GetLastError();
  age_cache(old, 31);
  ASSERT_EQ(run_reporting(L"other_build_cache_launcher", scratch_).directory, other);
  age_cache(other, 31);
  // Without a marker, a directory is no cache of ours, however old.
  std::wstring stranger = caches_ + L"\\stranger";
  CreateDirectoryW(stranger.c_str(), nullptr);
  write_whole_file(stranger + L"\\file.txt", "kept");
  // A launch that uses a cache holds it as this does.
  HANDLE in_use = CreateFileW(other.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(in_use, INVALID_HANDLE_VALUE);

  std::wstring own = published();
  CloseHandle(in_use);
  std::set<std::wstring> expected = {L"recent", L"stranger", other.substr(caches_.size() + 1),
                                     own.substr(caches_.size() + 1)};
  EXPECT_EQ(entries(caches_), expected);
}
