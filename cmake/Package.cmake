# Debian packages of an installed tree, made by CPack (scripts/package), one
# per install component:
#   veltrix-tools        veltrix-lookup, qvn and veltrix-dde, which link no Qt,
#                        their manual pages and the bash completion
#   veltrix              the reader, veltrix-build and the renderer of
#                        veltrix-lookup --png/--pdf (they need Qt), the desktop
#                        entry, AppStream data, icons, help, their manual pages
#   fonts-veltrix        the phonetic and symbol fonts (Architecture: all)
#   veltrix-data-children  the children's sample dictionary (Architecture: all)
# GCIDE comes from Debian's dict-gcide, which veltrix recommends: the reader
# compiles it on first use, and veltrix's dpkg trigger on /usr/share/dictd
# compiles every installed dictd database for all users (--system-cache).
# and, in a build with debugging information, veltrix-tools-dbgsym and
# veltrix-dbgsym with the programs' debugging information (cmake/Veltrix.cmake,
# veltrix_install_program).
# Each carries the copyright file and a changelog in /usr/share/doc/<package>/.
# With SOURCE_DATE_EPOCH set (scripts/package sets it to the commit's time)
# two builds of one commit give the same files.

# Debian wants a name and an address; set it to yours when you build packages
# to hand out (or set DEBFULLNAME and DEBEMAIL, as for dch). Without either
# the field names the project alone.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(maintainer_default "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    set(maintainer_default "$ENV{DEBEMAIL}")
  endif()
else()
  set(maintainer_default "The Veltrix developers")
endif()
set(VELTRIX_MAINTAINER "${maintainer_default}" CACHE STRING
    "Maintainer field of the Debian packages: Name <address>")

# Per-package documentation: copyright and a compressed changelog.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
# The changelog carries the date of the release, so the packages of one
# version are the same whenever they are built.
set(VELTRIX_RELEASE_DATE "Mon, 21 Dec 2026 00:00:00 +0000")
string(CONCAT changelog_text
       "veltrix (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Packages of the reader, its tools, fonts and data directories.\n\n"
       " -- ${VELTRIX_MAINTAINER}  ${VELTRIX_RELEASE_DATE}\n")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog CONTENT "${changelog_text}")
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh -c "gzip -9nc '${CMAKE_CURRENT_BINARY_DIR}/changelog' > '${changelog}'"
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(veltrix_changelog ALL DEPENDS ${changelog})

set(packages tools:veltrix-tools veltrix:veltrix fonts:fonts-veltrix
             children:veltrix-data-children)
get_property(debug_components GLOBAL PROPERTY VELTRIX_DEBUG_COMPONENTS)
list(REMOVE_DUPLICATES debug_components)
set(components)
foreach(pair ${packages})
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  # A data directory this build did not make has no package.
  if(component STREQUAL "children" AND NOT component IN_LIST data_components)
    continue()
  endif()
  list(APPEND components ${component})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  if(component IN_LIST debug_components)
    string(TOUPPER ${component}_dbgsym upper)
    list(APPEND components ${component}_dbgsym)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}-dbgsym
            COMPONENT ${component}_dbgsym)
    set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package}-dbgsym)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SECTION debug)
    set(CPACK_DEBIAN_${upper}_PACKAGE_SHLIBDEPS OFF)
    set(CPACK_DEBIAN_${upper}_PACKAGE_DEPENDS "${package} (= ${PROJECT_VERSION})")
    set(CPACK_COMPONENT_${upper}_DESCRIPTION
        "debug symbols for ${package}\nThe debugging information of the programs of ${package},\nfor debuggers, which find it by each program's build ID.")
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrix)
set(CPACK_PACKAGE_VENDOR "The Veltrix developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELTRIX_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are stripped; their debugging information is in the -dbgsym
# packages, made from the unstripped programs of the build tree.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELTRIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SOURCE veltrix)
set(version ${PROJECT_VERSION})

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME veltrix-tools)
# veltrix-lookup compiles an installed dictd database on first use, with the fonts.
set(CPACK_DEBIAN_TOOLS_PACKAGE_RECOMMENDS "fonts-veltrix (= ${version})")
# Headwords in any script are folded through ICU; named as well as found by
# the shared-library scan, as the tools cannot compare a headword without it.
string(REGEX MATCH "^[0-9]+" icu_major "${ICU_VERSION}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libicu${icu_major}")
set(CPACK_DEBIAN_TOOLS_PACKAGE_SUGGESTS "veltrix, dict-gcide")
string(CONCAT CPACK_COMPONENT_TOOLS_DESCRIPTION
    "command-line tools for Veltrix dictionaries\n"
    "The tools of the Veltrix dictionary reader that need no graphical\n"
    "libraries: veltrix-lookup prints, searches and completes entries without\n"
    "windows, qvn creates, lists and verifies the .qvn archives, and\n"
    "veltrix-dde scripts a running reader through its DDE service. With bash\n"
    "completion of options and headwords. Drawing an entry (veltrix-lookup\n"
    "--png, --pdf) needs the renderer of the package veltrix.")

set(CPACK_DEBIAN_VELTRIX_PACKAGE_NAME veltrix)
# The reader cannot open a window without Qt's platform plugins, which the Qt
# libraries only recommend. Times New Roman, the house face, resolves to
# Liberation Serif; DejaVu and Noto draw the letters of other scripts
# (Cyrillic and Greek, Arabic and Devanagari) that entries hold; espeak-ng
# speaks the recordings veltrix-build makes, and dict-gcide and dict-wn are
# dictionaries it compiles. The reader's Speak needs libespeak-ng1 and its
# voices (espeak-ng-data, which the library depends on); the reader loads the
# library at the first Speak, so the shared-library scan does not find it: it
# is named here.
set(CPACK_DEBIAN_VELTRIX_PACKAGE_DEPENDS
    "veltrix-tools (= ${version}), fonts-veltrix (= ${version}), qt6-qpa-plugins, libespeak-ng1")
set(CPACK_DEBIAN_VELTRIX_PACKAGE_RECOMMENDS
    "dict-gcide, espeak-ng, fonts-liberation, fonts-dejavu-core, fonts-noto-core, veltrix-data-children")
set(CPACK_DEBIAN_VELTRIX_PACKAGE_SUGGESTS
    "dict-wn, dict-freedict-eng-deu, dict-freedict-deu-eng, dict-freedict-eng-fra, dict-freedict-fra-eng")
# The former data package's GCIDE directory gives way to the compiled dict-gcide.
set(CPACK_DEBIAN_VELTRIX_PACKAGE_REPLACES veltrix-data-gcide)
set(CPACK_DEBIAN_VELTRIX_PACKAGE_CONFLICTS veltrix-data-gcide)
set(CPACK_DEBIAN_VELTRIX_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/triggers ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_VELTRIX_PACKAGE_CONTROL_STRICT_PERMISSION ON)
string(CONCAT CPACK_COMPONENT_VELTRIX_DESCRIPTION
    "dictionary reader and compiler\n"
    "A desktop reader for dictionaries in the Veltrix data format: type or pick a\n"
    "headword and read the formatted entry, follow cross references and\n"
    "double-clicked words, list the entries a headword occurs in, run Boolean\n"
    "searches, and copy, save or print entries. Also veltrix-build, the\n"
    "dictionary compiler (our source format, or a dictd database such as\n"
    "dict-gcide), and the renderer of veltrix-lookup --png and --pdf.")

# A font package is used by every architecture alike; CPack writes no
# Multi-Arch field of its own, so it follows the Section line.
set(CPACK_DEBIAN_FONTS_PACKAGE_NAME fonts-veltrix)
set(CPACK_DEBIAN_FONTS_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_FONTS_PACKAGE_SECTION "fonts\nMulti-Arch: foreign")
set(CPACK_DEBIAN_FONTS_PACKAGE_SHLIBDEPS OFF)
string(CONCAT CPACK_COMPONENT_FONTS_DESCRIPTION
    "phonetic and symbol fonts of the Veltrix dictionaries\n"
    "QVN Pronunciation1, QVN Pronunciation2 and QVN Symbol, the faces in which\n"
    "the Veltrix reader shows pronunciations and symbols. Installed for the\n"
    "whole system, so that an entry copied or saved as Rich Text Format shows\n"
    "its pronunciations in other programs too. Derived from DejaVu Sans.")

set(CPACK_DEBIAN_CHILDREN_PACKAGE_NAME veltrix-data-children)
set(CPACK_DEBIAN_CHILDREN_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_CHILDREN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_CHILDREN_PACKAGE_DEPENDS "fonts-veltrix (= ${version})")
set(CPACK_DEBIAN_CHILDREN_PACKAGE_ENHANCES veltrix)
string(CONCAT CPACK_COMPONENT_CHILDREN_DESCRIPTION
    "children's sample dictionary for the Veltrix reader\n"
    "A small children's dictionary with pictures and spoken recordings, in a\n"
    "data directory that veltrix and veltrix-lookup find without being told\n"
    "where it is.")

include(CPack)
