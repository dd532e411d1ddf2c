# The random button's picture, bitmap resource 185 (9 by 16 pixels, 24-bit),
# made from the drawing below: qel_random_bitmap(<target>) writes a resource
# script holding the bitmap's bytes (BITMAPINFOHEADER and bottom-up rows) and
# compiles it into the target. "#" is ink, "." the button face.
set(QEL_RANDOM_BITMAP_ROWS
  "........."
  "........."
  "........."
  "#########"
  "#.......#"
  "#.##....#"
  "#.##....#"
  "#.......#"
  "#...#...#"
  "#.......#"
  "#....##.#"
  "#....##.#"
  "#.......#"
  "#########"
  "........."
  ".........")

function(qel_random_bitmap_bytes out)
  list(LENGTH QEL_RANDOM_BITMAP_ROWS height)
  set(width 9)
  math(EXPR stride "(${width} * 3 + 3) / 4 * 4")
  math(EXPR image "${stride} * ${height}")
  # BITMAPINFOHEADER: size 40, width, height, 1 plane, 24 bits, no compression.
  set(bytes)
  foreach(field 40:4 ${width}:4 ${height}:4 1:2 24:2 0:4 ${image}:4 0:4 0:4 0:4 0:4)
    string(REPLACE ":" ";" pair ${field})
    list(GET pair 0 value)
    list(GET pair 1 size)
    math(EXPR last "${size} - 1")
    foreach(i RANGE ${last})
      math(EXPR byte "(${value} >> (8 * ${i})) & 255")
      list(APPEND bytes ${byte})
    endforeach()
  endforeach()
  math(EXPR top "${height} - 1")
  math(EXPR pad "${stride} - ${width} * 3")
  foreach(row RANGE ${top} 0 -1)
    list(GET QEL_RANDOM_BITMAP_ROWS ${row} line)
    math(EXPR lastColumn "${width} - 1")
    foreach(column RANGE ${lastColumn})
      string(SUBSTRING "${line}" ${column} 1 pixel)
      if(pixel STREQUAL "#")
        list(APPEND bytes 0 0 0)
      else()
        list(APPEND bytes 192 192 192)
      endif()
    endforeach()
    foreach(i RANGE 1 ${pad})
      list(APPEND bytes 0)
    endforeach()
  endforeach()
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

function(qel_random_bitmap target)
  set(script ${CMAKE_BINARY_DIR}/resources/RandomBitmap.rc)
  get_property(made GLOBAL PROPERTY QEL_RANDOM_BITMAP_MADE)
  if(NOT made)
    set_property(GLOBAL PROPERTY QEL_RANDOM_BITMAP_MADE TRUE)
    qel_random_bitmap_bytes(bytes)
    list(LENGTH bytes count)
    math(EXPR lastPair "${count} / 2 - 1")
    set(words "")
    foreach(i RANGE ${lastPair})
      math(EXPR lo "${i} * 2")
      math(EXPR hi "${i} * 2 + 1")
      list(GET bytes ${lo} low)
      list(GET bytes ${hi} high)
      math(EXPR word "${low} + 256 * ${high}" OUTPUT_FORMAT HEXADECIMAL)
      string(APPEND words "  ${word},\n")
    endforeach()
    string(REGEX REPLACE ",\n$" "\n" words "${words}")
    # Type 2 is RT_BITMAP: the resource holds the bitmap without its file header.
    # Written only when it changes, so the resource is not rebuilt needlessly.
    file(CONFIGURE OUTPUT ${script} CONTENT "// Made by cmake/RandomBitmap.cmake.\n185 2\nBEGIN\n${words}END\n")
  endif()
  target_sources(${target} PRIVATE ${script})
endfunction()
