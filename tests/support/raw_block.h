// Attached data blocks made at run time, for names that only the running
// system can tell (an 8.3 short name it gave a file).
#pragma once

#include <string>
#include <utility>
#include <vector>

// "JUX" and one Zstandard frame that stores the record stream of records
// (name, content) and its terminator uncompressed, in one raw block without
// a checksum: a frame that every decoder reads. The stream must stay under
// 65,792 bytes, the most that the frame's content size can state here.
std::string raw_attached_block(const std::vector<std::pair<std::wstring, std::string>>& records);
