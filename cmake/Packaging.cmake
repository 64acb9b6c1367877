# What an installed Korvane is, and the two packages made of it with CPack:
#   Linux:   a .deb (the dashboard, the tools, the resource library they share, a menu entry and
#            the icon in the hicolor sizes), depending on Debian's own Qt and curl packages
#            (dpkg-shlibdeps works them out).
#   Windows: an NSIS installer for one user (no administrator rights): the dashboard, which links
#            Qt, curl and the C++ runtime statically, a Start-menu entry and an uninstaller.
include(GNUInstallDirs)

set(korvane_programs korvane)
foreach(tool korvane-station korvane-inspect korvane-shot)
  if(TARGET ${tool})
    list(APPEND korvane_programs ${tool})
  endif()
endforeach()

if(WIN32)
  # The user runs the dashboard; the tools stay with the developers' build.
  install(TARGETS korvane RUNTIME DESTINATION .)
  # LICENSES.txt: our notice, then the licence texts of everything linked in, from the sources
  # and packages the build used.
  string(REPLACE ":" ";" prefixes "$ENV{KORVANE_WIN_PREFIX}")
  set(licence_files ${PROJECT_SOURCE_DIR}/packaging/windows/NOTICE.txt)
  foreach(prefix IN LISTS prefixes)
    list(APPEND licence_files ${prefix}/COPYRIGHT)
  endforeach()
  list(APPEND licence_files ${KORVANE_SIMDJSON_DIR}/LICENSE
       /usr/share/doc/libz-mingw-w64/copyright /usr/share/doc/gcc-mingw-w64-base/copyright
       /usr/share/doc/mingw-w64-common/copyright
       /usr/share/doc/fonts-inter/copyright /usr/share/doc/fonts-jetbrains-mono/copyright
       /usr/share/doc/fonts-noto-cjk/copyright)
  set(licences "")
  foreach(f IN LISTS licence_files)
    if(EXISTS ${f})
      file(READ ${f} text)
      string(APPEND licences "\n\n==== ${f}\n\n${text}")
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/LICENSES.txt "${licences}")
  install(FILES ${PROJECT_BINARY_DIR}/LICENSES.txt DESTINATION .)
  # CPack's stock NSIS template installs for all users and asks for administrator rights. Ours is
  # the same template made per-user: installed under %LOCALAPPDATA%\Programs, shortcuts and the
  # uninstaller's registration in the current user's hive, and a 64-bit installer (wine64 and
  # 64-bit Windows run it without the 32-bit subsystem).
  # The stock template sends a user without administrator rights to My Documents\<name>, and only
  # administrators to the install root; made per-user, it sent everyone there (in a wine prefix
  # My Documents is the Linux home directory), so the install root is the default for all.
  # Each edit must find its text: a CMake whose template reads differently would otherwise make,
  # silently, an installer that asks for administrator rights or installs somewhere else.
  function(korvane_nsis_edit from to)
    string(FIND "${nsis}" "${from}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in has no "
                          "\"${from}\": the per-user installer template needs updating")
    endif()
    string(REPLACE "${from}" "${to}" nsis "${nsis}")
    set(nsis "${nsis}" PARENT_SCOPE)
  endfunction()
  file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis)
  korvane_nsis_edit("RequestExecutionLevel admin" "RequestExecutionLevel user")
  korvane_nsis_edit("SetShellVarContext all" "SetShellVarContext current")
  korvane_nsis_edit("StrCpy $SV_ALLUSERS \"AllUsers\"" "StrCpy $SV_ALLUSERS \"JustMe\"")
  korvane_nsis_edit("HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                    "HKCU \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall")
  korvane_nsis_edit("StrCpy $INSTDIR \"$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
                    "StrCpy $INSTDIR \"@CPACK_NSIS_INSTALL_ROOT@\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\"")
  korvane_nsis_edit("  !define VERSION " "  Target amd64-unicode\n  !define VERSION ")
  file(WRITE ${PROJECT_BINARY_DIR}/nsis/NSIS.template.in "${nsis}")
  list(PREPEND CMAKE_MODULE_PATH ${PROJECT_BINARY_DIR}/nsis)
else()
  install(TARGETS ${korvane_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The resources the dashboard and korvane-shot share (src/pictures), beside the fetcher in the
  # package's own library directory, found through a run path relative to the programs.
  if(TARGET korvane_resources)
    set(resources_dir ${CMAKE_INSTALL_LIBDIR}/korvane)
    install(TARGETS korvane_resources LIBRARY DESTINATION ${resources_dir})
    file(RELATIVE_PATH resources_from_programs ${CMAKE_INSTALL_FULL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${resources_dir})
    foreach(program korvane korvane-shot)
      if(TARGET ${program})
        set_property(TARGET ${program} PROPERTY INSTALL_RPATH "$ORIGIN/${resources_from_programs}")
      endif()
    endforeach()
  endif()
  # korvane-inspect's URL fetcher, where the program looks for it (tools/inspect).
  if(TARGET korvane_inspect_fetch)
    get_target_property(fetch_dir korvane_inspect_fetch KORVANE_INSTALL_DIR)
    install(TARGETS korvane_inspect_fetch LIBRARY DESTINATION ${fetch_dir})
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/korvane.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/icon/korvane-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME korvane.png)
  endforeach()
  # What Debian asks of every package: the copyright file (every licence the programs carry), the
  # changelog (changelog.gz: a native package) and a manual page for each program, compressed
  # with gzip -9n (the most, without a timestamp, so the same sources give the same bytes).
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/korvane)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${doc_dir})
  set(docs_out ${PROJECT_BINARY_DIR}/package-docs)
  set(docs_gz ${docs_out}/changelog.gz)
  add_custom_command(OUTPUT ${docs_out}/changelog.gz
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip
            ${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${docs_out}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog VERBATIM)
  set(KORVANE_VERSION ${PROJECT_VERSION})
  foreach(program IN LISTS korvane_programs)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man/${program}.1 ${docs_out}/${program}.1 @ONLY)
    add_custom_command(OUTPUT ${docs_out}/${program}.1.gz
      COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" gzip ${docs_out}/${program}.1
              ${docs_out}/${program}.1.gz
      DEPENDS ${docs_out}/${program}.1 VERBATIM)
    list(APPEND docs_gz ${docs_out}/${program}.1.gz)
    install(FILES ${docs_out}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endforeach()
  add_custom_target(korvane_package_docs ALL DEPENDS ${docs_gz})
  install(FILES ${docs_out}/changelog.gz DESTINATION ${doc_dir})
endif()

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "Korvane")
set(CPACK_PACKAGE_CONTACT "Korvane developers <korvane@korvane.dev>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Operations dashboard of a BTC quantitative trading station")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_STRIP_FILES ON)

# Debian: korvane_<version>_amd64.deb; for a deployment's servers korvane_<version>+<tag>_amd64.deb,
# so that the installed version names them too.
if(KORVANE_DEPLOYMENT)
  set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}+${KORVANE_DEPLOYMENT}")
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The trusted roots come from ca-certificates (libcurl only recommends it); without them no real
# HTTPS server is accepted. dpkg-shlibdeps adds the libraries. The program's own Chinese texts are
# drawn by its built-in CJK face; a system CJK face is only recommended, for Chinese that comes in
# a document (without one, that shows as boxes).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei | fonts-wqy-zenhei")
# The synopsis is CPACK_PACKAGE_DESCRIPTION_SUMMARY; this is the extended description under it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
Korvane (瞭望舱 · BTC 量化站) fetches the operations and paper-trading
documents of a trading station over verified HTTPS, derives graded
alerts and shows both engines, the alerts, the open positions with the
entry gate and the equity curve.

With it come korvane-station (a simulator of the station on loopback),
korvane-inspect (decodes a document as the dashboard does) and
korvane-shot (paints one frame of the dashboard into a PNG).]=])

# Windows: Korvane-<version>-win64.exe; for a deployment's servers Korvane-<version>-<tag>-win64.exe.
set(CPACK_NSIS_PACKAGE_NAME "Korvane")
set(CPACK_NSIS_DISPLAY_NAME "Korvane 瞭望舱")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Korvane")
if(KORVANE_DEPLOYMENT)
  set(CPACK_PACKAGE_FILE_NAME "Korvane-${PROJECT_VERSION}-${KORVANE_DEPLOYMENT}-win64")
else()
  set(CPACK_PACKAGE_FILE_NAME "Korvane-${PROJECT_VERSION}-win64")
endif()
if(WIN32)
  set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\Programs")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/assets/icon/korvane.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/assets/icon/korvane.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME korvane.exe)
  set(CPACK_PACKAGE_EXECUTABLES korvane "Korvane 瞭望舱")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_MUI_FINISHPAGE_RUN korvane.exe)
endif()
include(CPack)
