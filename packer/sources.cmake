# The packer's sources, for the Linux packer (packer/CMakeLists.txt) and the
# Windows packer of the Windows build alike, by folder. embedded_files.S.in
# becomes the embedded files' source once configure_packer_embedding has
# named them.
set(PACKER_DIR ${CMAKE_CURRENT_LIST_DIR})
# The Windows image format: reading, writing, resources, icons, the DLLs a
# payload needs, the executable written to its path.
set(PACKER_PE_SOURCES
  pe/pe_image.cpp pe/launcher_executable.cpp pe/resource_section.cpp pe/launcher_resources.cpp
  pe/program_resources.cpp pe/icon_file.cpp pe/application_image.cpp pe/dependencies.cpp
  pe/windows_dlls.cpp pe/executable_output.cpp)
# The attached data block: its writer and reader, record names, the files
# of a payload, the unpack settings that follow the block.
set(PACKER_BLOCK_SOURCES
  block/block_writer.cpp block/block_reader.cpp block/record_names.cpp
  block/extract_names.cpp block/payload_files.cpp block/unpack_settings.cpp block/sha256.cpp)
# What the packer needs of the system it runs on.
set(PACKER_HOST_SOURCES
  host/host_files.cpp host/mapped_file.cpp host/terminal.cpp host/utf16.cpp host/shown_text.cpp
  host/embedded_files.cpp)
# The command line: the shared options and the progress display; the
# commands themselves are linked into the program only.
set(PACKER_CORE_SOURCES ${PACKER_PE_SOURCES} ${PACKER_BLOCK_SOURCES} ${PACKER_HOST_SOURCES}
  commands/command_line.cpp commands/pack_progress.cpp)
list(TRANSFORM PACKER_CORE_SOURCES PREPEND ${PACKER_DIR}/)
set(PACKER_MAIN_SOURCES main.cpp commands/command_table.cpp commands/pack_command.cpp
  commands/list_command.cpp commands/extract_command.cpp commands/block_command.cpp
  commands/wrap_command.cpp)
list(TRANSFORM PACKER_MAIN_SOURCES PREPEND ${PACKER_DIR}/)

# configure_packer_embedding(OUT <source> IMAGE <launcher image> ICON <.ico>
#                            MANIFEST <.xml>): the assembler source that
# carries the three files, rebuilt whenever one of them changes.
function(configure_packer_embedding)
  cmake_parse_arguments(ARG "" "OUT;IMAGE;ICON;MANIFEST" "" ${ARGN})
  set(LAUNCHER_IMAGE ${ARG_IMAGE})
  set(DEFAULT_ICON ${ARG_ICON})
  set(MANIFEST ${ARG_MANIFEST})
  configure_file(${PACKER_DIR}/host/embedded_files.S.in ${ARG_OUT} @ONLY)
  set_source_files_properties(${ARG_OUT} PROPERTIES
    OBJECT_DEPENDS "${ARG_IMAGE};${ARG_ICON};${ARG_MANIFEST}")
endfunction()

# add_packer_zstd(<source dir>): packer_zstd, the whole Zstandard library
# with multithreaded compression, compiled from Debian's source package.
# Both packers compile the same source, so they write the same frames.
function(add_packer_zstd source_dir)
  file(GLOB sources ${source_dir}/lib/common/*.c ${source_dir}/lib/compress/*.c
                    ${source_dir}/lib/decompress/*.c)
  add_library(packer_zstd STATIC ${sources})
  target_include_directories(packer_zstd PUBLIC ${source_dir}/lib)
  # The hand-written amd64 Huffman loop is ELF assembly that mingw cannot
  # take; the packer decodes only to list.
  target_compile_definitions(packer_zstd PRIVATE
    ZSTD_MULTITHREAD=1 ZSTD_DISABLE_ASM=1 ZSTD_LEGACY_SUPPORT=0 ZSTD_NO_TRACE=1
    DEBUGLEVEL=0 XXH_NAMESPACE=ZSTD_)
  target_compile_options(packer_zstd PRIVATE -O3 -w)
  find_package(Threads REQUIRED)
  target_link_libraries(packer_zstd PUBLIC Threads::Threads)
endfunction()
