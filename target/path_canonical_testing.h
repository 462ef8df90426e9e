// The step of canonicalize_path that rewrites a final path, for tests.
#pragma once

// A final path comes back as "\\?\C:\..." or "\\?\UNC\server\...": gives the
// spelling without the prefix that other paths use. Other "\\?\" paths, such
// as volume names, have no such spelling and keep it.
void strip_final_path_prefix(wchar_t* path);
