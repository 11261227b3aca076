# The build's version record for the programs' about boxes: the project's version in four
# numbers (parts the project does not name are 0), written as generated/NwVersion.h in the
# build tree and offered to target through its include path.
function(nw_version_header target)
  foreach(part MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      set(value_${part} 0)
    else()
      set(value_${part} ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  set(NW_VERSION_MAJOR ${value_MAJOR})
  set(NW_VERSION_MINOR ${value_MINOR})
  set(NW_VERSION_RELEASE ${value_PATCH})
  set(NW_VERSION_BUILD ${value_TWEAK})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/NwVersion.h.in
                 ${PROJECT_BINARY_DIR}/generated/NwVersion.h @ONLY)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/generated)
endfunction()
