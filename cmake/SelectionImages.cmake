# The selection windows' bitmaps and icons, drawn by ImageMagick at build
# time: the thumbnails button, the tree's button, the two previews shown in
# place of a content's own, the thumbnail cells' two states, and the icons of
# the connection states and of the thumbnail browser.
function(qel_selection_images target)
  set(dir ${CMAKE_BINARY_DIR}/selection_images)
  if(NOT TARGET qel_selection_images)
    find_program(QEL_MAGICK NAMES magick convert REQUIRED)
    # One image a row: its name, then ImageMagick's arguments separated by "^".
    set(grid "-fill^rgb(0,34,102)^-draw^rectangle 2,2 7,7^-draw^rectangle 9,2 14,7^-draw^rectangle 2,9 7,14^-draw^rectangle 9,9 14,14")
    set(images
        "236.bmp^-size^16x16^xc:rgb(236,236,236)^${grid}"
        "238.bmp^-size^16x16^xc:rgb(236,236,236)^-fill^rgb(0,34,102)^-draw^rectangle 2,3 14,5^-draw^rectangle 5,8 14,10^-draw^rectangle 5,12 14,14"
        "177.bmp^-size^124x98^xc:rgb(236,236,236)^-stroke^rgb(160,160,160)^-fill^none^-draw^rectangle 0,0 123,97"
        "173.bmp^-size^124x98^xc:rgb(236,236,236)^-stroke^rgb(189,0,0)^-draw^line 20,10 104,88^-draw^line 104,10 20,88"
        "216.bmp^-size^16x16^xc:rgb(255,255,255)^-stroke^rgb(160,160,160)^-fill^none^-draw^rectangle 0,0 15,15"
        "217.bmp^-size^16x16^xc:rgb(72,144,136)^-stroke^rgb(0,34,102)^-fill^none^-draw^rectangle 0,0 15,15"
        "225.ico^-size^32x32^xc:none^-fill^rgb(0,160,60)^-draw^circle 16,16 16,3"
        "230.ico^-size^32x32^xc:none^-fill^rgb(150,150,150)^-draw^circle 16,16 16,3"
        "107.ico^-size^32x32^xc:none^-fill^rgb(0,34,102)^-draw^rectangle 3,3 14,14^-draw^rectangle 17,3 28,14^-draw^rectangle 3,17 14,28^-draw^rectangle 17,17 28,28")
    set(files)
    foreach(image IN LISTS images)
      string(REPLACE "^" ";" parts "${image}")
      list(GET parts 0 name)
      list(REMOVE_AT parts 0)
      if(name MATCHES "\\.bmp$")
        set(output BMP3:${dir}/selection${name})
        set(type -type truecolor)
      else()
        set(output ${dir}/selection${name})
        set(type)
      endif()
      add_custom_command(
        OUTPUT ${dir}/selection${name}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${QEL_MAGICK} ${parts} ${type} ${output}
        VERBATIM)
      list(APPEND files ${dir}/selection${name})
    endforeach()
    add_custom_target(qel_selection_images DEPENDS ${files})
    set_property(GLOBAL PROPERTY QEL_SELECTION_IMAGE_FILES "${files}")
  endif()
  get_property(files GLOBAL PROPERTY QEL_SELECTION_IMAGE_FILES)
  set(script ${CMAKE_SOURCE_DIR}/dialogs/images/SelectionImages.rc)
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${files}")
  target_sources(${target} PRIVATE ${script})
  target_include_directories(${target} PRIVATE ${dir})
  add_dependencies(${target} qel_selection_images)
endfunction()
