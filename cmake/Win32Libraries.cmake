# What the Windows build uses in place of Debian's Linux libraries: zlib built for Windows, the
# header-only ones (CLI11, stb's PNG writer) through a build-tree folder of links to just those headers (never
# /usr/include itself: glibc's headers break mingw's), GLU's two calls from our platform layer,
# and the system DLLs' import libraries from the mingw-w64 toolchain.
# <GL/gl.h> brings <windows.h> into every file that draws: no min/max macros, the lean set;
# M_PI as glibc gives it in strict C++ mode.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _USE_MATH_DEFINES)

set(vextal_header_only ${CMAKE_BINARY_DIR}/header_only)
file(MAKE_DIRECTORY ${vextal_header_only}/stb)
foreach(link IN ITEMS "CLI:/usr/include/CLI" "stb/stb_image_write.h:/usr/include/stb/stb_image_write.h"
    "stb/stb_image.h:/usr/include/stb/stb_image.h")
  string(REPLACE ":" ";" parts "${link}")
  list(GET parts 0 name)
  list(GET parts 1 target)
  if(NOT EXISTS ${target})
    message(FATAL_ERROR "the Windows build needs ${target} (packages libcli11-dev, libstb-dev)")
  endif()
  file(CREATE_LINK ${target} ${vextal_header_only}/${name} SYMBOLIC)
endforeach()

add_library(CLI11::CLI11 INTERFACE IMPORTED)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${vextal_header_only})
add_library(vextal_stb INTERFACE)
target_include_directories(vextal_stb SYSTEM INTERFACE ${vextal_header_only})

# zlib from the toolchain's root (package libz-mingw-w64-dev), linked in: it packs the song
# snapshots, in memory and in the snapshot cache on disk.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB)

# gluPerspective and gluBuild2DMipmaps come from src/platform (win32_glu.cpp): glu32.dll is left out.
add_library(vextal_glu INTERFACE)
target_link_libraries(vextal_glu INTERFACE vextal_platform)
