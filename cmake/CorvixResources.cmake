# The resources of a program of the archives: its icon, a version resource
# from the project version, and a manifest (run as the user who starts it,
# Windows 7 to 11, and its DPI awareness). DPI is "system" for a program
# whose windows lay themselves out in twips at the real DPI (Windows then
# draws them at that DPI, crisp), "unaware" for one whose windows are laid
# out in pixels (Windows stretches them on a scaled screen). CONTROLS6 after
# them: the manifest asks for Common Controls 6, so the program's buttons
# and boxes are drawn in the style of the Windows it runs on.
function(corvix_program_resources target description dpi)
  if(NOT TARGET ${target})
    return()
  endif()
  set(CORVIX_RC_CONTROLS "")
  if(ARGN STREQUAL "CONTROLS6")
    set(CORVIX_RC_CONTROLS [=[  <dependency>
    <dependentAssembly>
      <assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" version="6.0.0.0"
                        processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>
    </dependentAssembly>
  </dependency>
]=])
  elseif(ARGN)
    message(FATAL_ERROR "corvix_program_resources: unknown argument \"${ARGN}\"")
  endif()
  set(CORVIX_RC_NAME ${target})
  set(CORVIX_RC_DESCRIPTION "${description}")
  if(dpi STREQUAL "system")
    set(CORVIX_RC_DPI [=[  <application xmlns="urn:schemas-microsoft-com:asm.v3">
    <windowsSettings>
      <dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>
      <dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">system</dpiAwareness>
    </windowsSettings>
  </application>
]=])
  elseif(dpi STREQUAL "unaware")
    set(CORVIX_RC_DPI "")
  else()
    message(FATAL_ERROR "corvix_program_resources: DPI \"${dpi}\" is neither system nor unaware")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/resources/${target})
  set(CORVIX_RC_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.manifest.in ${CORVIX_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # The resource compiler reads the manifest and the icon: a change to
  # either builds the resources again.
  set_source_files_properties(${dir}/${target}.rc TARGET_DIRECTORY ${target} PROPERTIES
                              OBJECT_DEPENDS "${CORVIX_RC_MANIFEST};${PROJECT_SOURCE_DIR}/app/corvix.ico")
endfunction()
