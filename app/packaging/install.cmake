# The Linux install: the executable with its tools beside it (where the engine looks for them), a
# launcher on the path, the icon, and a desktop entry that claims the deep-link scheme.
#
#   <prefix>/lib/kestrel-bay/{kestrel-bay, yt-dlp, ffmpeg, deno}
#   <prefix>/bin/kestrel-bay                 (exec <prefix>/lib/kestrel-bay/kestrel-bay "$@")
#   <prefix>/share/icons/hicolor/512x512/apps/kestrel-bay.png
#   <prefix>/share/applications/<bundle id>.desktop
#
# Names, tools, icons and schemes come from the packaging lists of app.conf.json.

set(app_config ${CMAKE_CURRENT_SOURCE_DIR}/app.conf.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${app_config})
file(READ ${app_config} config)

function(json_list out)
  string(JSON count LENGTH "${config}" ${ARGN})
  set(items "")
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${config}" ${ARGN} ${i})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

string(JSON KB_PRODUCT_NAME GET "${config}" productName)
string(JSON KB_PACKAGE_NAME GET "${config}" packageName)
string(JSON KB_BUNDLE_ID GET "${config}" bundleId)
json_list(external_tools bundle externalTools)
json_list(bundle_icons bundle icons)
json_list(schemes plugins deepLink desktopSchemes)

set(KB_APP_DIR lib/${KB_PACKAGE_NAME})
set(KB_EXECUTABLE kestrel-bay)
set(KB_MIME_TYPES "")
foreach(scheme IN LISTS schemes)
  string(APPEND KB_MIME_TYPES "x-scheme-handler/${scheme};")
endforeach()

install(TARGETS kestrel-bay RUNTIME DESTINATION ${KB_APP_DIR})
# A tool that fetch-tools could not provide is left out; the application then reports it missing.
foreach(tool IN LISTS external_tools)
  install(PROGRAMS ${tool} DESTINATION ${KB_APP_DIR} OPTIONAL)
endforeach()

# The package icons of other systems (.icns) have no use here.
list(FILTER bundle_icons INCLUDE REGEX "\\.png$")
foreach(icon IN LISTS bundle_icons)
  install(FILES ${icon} DESTINATION share/icons/hicolor/512x512/apps RENAME ${KB_PACKAGE_NAME}.png)
endforeach()

# The entry names the executable by its installed path, known only when installing.
set(KB_ENTRY_STAGING ${CMAKE_CURRENT_BINARY_DIR}/packaging/${KB_BUNDLE_ID}.desktop)
configure_file(packaging/install_launchers.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/install_launchers.cmake @ONLY)
install(SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/packaging/install_launchers.cmake)
