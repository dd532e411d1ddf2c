# Build helpers shared by every folder of the tree.

include(${CMAKE_CURRENT_LIST_DIR}/RandomBitmap.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/SelectionImages.cmake)

function(qel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough -Werror)
  # Host-visible classes have no virtual destructor by design (slot 0 is
  # destroy), so deleting through the concrete type is the only form there is.
  # GCC 12 reports false bounds overruns inside libstdc++ at -O3.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_BUILD_TYPE STREQUAL "Release")
    target_compile_options(${target} PRIVATE -Wno-error=array-bounds -Wno-error=stringop-overflow
                                             -Wno-error=stringop-overread
                                             -Wno-error=restrict)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${target} PRIVATE -Wno-delete-non-abstract-non-virtual-dtor)
  endif()
endfunction()

# Sources of a folder for this build: files ending in Win.cpp are for Windows
# only, files ending in Posix.cpp for the native build only.
function(qel_platform_sources out folder)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "Posix\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "Win\\.cpp$")
  endif()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

set_property(GLOBAL PROPERTY QEL_SUBSYSTEMS "")

# qel_subsystem(name deps...): static library qel_<name> from <name>/*.cpp.
function(qel_subsystem name)
  qel_platform_sources(srcs ${name})
  if(NOT srcs)
    return()
  endif()
  add_library(qel_${name} STATIC ${srcs})
  target_include_directories(qel_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(qel_${name} PUBLIC QEL_BUILDING_LIBRARY)
  foreach(dep IN LISTS ARGN)
    if(TARGET qel_${dep})
      target_link_libraries(qel_${name} PUBLIC qel_${dep})
    endif()
  endforeach()
  qel_warnings(qel_${name})
  set_property(GLOBAL APPEND PROPERTY QEL_SUBSYSTEMS qel_${name})
endfunction()

# Every subsystem library that this build has, highest layer first.
function(qel_all_libraries out)
  get_property(libs GLOBAL PROPERTY QEL_SUBSYSTEMS)
  list(REVERSE libs)
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# qel_check_imports(target): a test that the DLL imports only system DLLs of
# Windows, so that a host needs no runtime beside it.
function(qel_check_imports target)
  if(NOT WIN32 OR NOT QEL_TESTS)
    return()
  endif()
  find_program(QEL_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
  add_test(NAME ${target}_imports
           COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${target}> -DOBJDUMP=${QEL_OBJDUMP}
                   -P ${CMAKE_SOURCE_DIR}/cmake/CheckImports.cmake)
endfunction()
