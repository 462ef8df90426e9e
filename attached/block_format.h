// The attached data block, defined once for the launcher that reads it and
// the packer that writes it (plain constants: both a Windows and a host
// compiler include this file).
//
//   "JUX" | one Zstandard frame | zero pad | u64 LE offset of this trailer
//
// The frame decodes to the record stream: for every file a UTF-16LE name
// (backslash separators) with a zero unit, a u64 LE size and the content;
// an empty name ends the stream. The first record is the application library.
//
// In an executable the block lies in a read-only section of its own after
// every other section; the launcher reaches it through a small descriptor
// (its address and its length L) that the packer fills in.
#pragma once

#include "target/target_name.h"

#define ATTACHED_MAGIC "JUX"
enum { ATTACHED_MAGIC_LENGTH = 3 };
enum { ATTACHED_SIZE_FIELD_LENGTH = 8 };
enum { ATTACHED_TRAILER_LENGTH = 8 };
// The trailer's offset is padded to a multiple of this.
enum { ATTACHED_TRAILER_ALIGNMENT = 8 };
// record_name holds 1023 name units and the terminator.
enum { RECORD_NAME_CAPACITY = 1024 };
enum { ATTACHED_MAX_NAME_UNITS = RECORD_NAME_CAPACITY - 1 };
// The launcher's decoder runs at the library's defaults, which refuse frames
// whose window is above 2^27 bytes (ZSTD_WINDOWLOG_LIMIT_DEFAULT).
enum { ATTACHED_MAX_WINDOW_LOG = 27 };

// The section that holds the block, and the one that holds the descriptor:
// a pointer to the block's first byte, then L as an unsigned 64-bit number.
#define ATTACHED_BLOCK_SECTION ".attach"
#define ATTACHED_DESCRIPTOR_SECTION ".attdesc"
enum { ATTACHED_DESCRIPTOR_LENGTH_OFFSET = 8 };

// What the first record is, recorded by the packer so that the launcher
// never guesses at run time: a 32-bit number at this offset of the
// descriptor, then four bytes of padding up to offset 24. Zero is a
// library that exports run_code, which is what images from before the field
// hold; a program is started from the target directory in place of a
// second instance of the launcher.
enum { ATTACHED_DESCRIPTOR_KIND_OFFSET = 16 };
enum { ATTACHED_DESCRIPTOR_KIND_LENGTH = 4 };
enum { ATTACHED_APPLICATION_LIBRARY = 0, ATTACHED_APPLICATION_PROGRAM = 1 };
// Where to unpack, when the executable was packed with --unpack-to or
// --cache; an executable without these settings unpacks into a fresh
// directory from the built-in spec. The settings follow the block in its
// section, at an offset aligned to 8 from the block's first byte, which the
// descriptor gives (0: no settings) with their length, after the
// application's kind.
enum { ATTACHED_DESCRIPTOR_SETTINGS_OFFSET = 24 };         // u64 LE
enum { ATTACHED_DESCRIPTOR_SETTINGS_LENGTH_OFFSET = 32 };  // u64 LE
enum { ATTACHED_DESCRIPTOR_BYTES = 40 };
enum { LAUNCH_SETTINGS_ALIGNMENT = 8 };
// The settings: days after which an unused cache beside the launch's own
// is removed (u32 LE), the number of specs (u32 LE), the content key (16
// ASCII hex digits, a hash of the block), then each spec as UTF-16LE with a
// zero unit, tried in order.
enum { LAUNCH_SETTINGS_UNUSED_DAYS_OFFSET = 0 };
enum { LAUNCH_SETTINGS_SPEC_COUNT_OFFSET = 4 };
enum { LAUNCH_SETTINGS_CONTENT_KEY_OFFSET = 8 };
enum { LAUNCH_SETTINGS_CONTENT_KEY_LENGTH = 16 };
enum { LAUNCH_SETTINGS_SPECS_OFFSET = 24 };
// More fallbacks than anyone writes on a command line; it bounds the list
// of paths that a failure names.
enum { LAUNCH_SETTINGS_MAX_SPECS = 16 };
// A cache unused this long is removed, unless the pack says otherwise.
enum { DEFAULT_CACHE_UNUSED_DAYS = 30 };
// A staging directory beside a cache is named like a per-launch directory
// (target_name.h): at most this many units with its separator, which a spec
// must leave room for.
enum { STAGING_NAME_RESERVE = TARGET_NAME_MAX_LENGTH + 1 };
