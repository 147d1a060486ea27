# Debian packages of an installed tree, made by CPack (scripts/package):
#   veltrix             the programs, fonts, icons, desktop entry, AppStream data,
#                       manual pages, help, completion and the children's sample
#   veltrix-data-gcide  the compiled GCIDE data directory (Architecture: all)
# Each carries the copyright file and a changelog in /usr/share/doc/<package>/.

set(VELTRIX_MAINTAINER "Veltrix developers <veltrix@example.org>" CACHE STRING
    "Maintainer field of the Debian packages")

# Per-package documentation: copyright and a compressed changelog.
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
# The changelog carries the date of the release, so the packages of one
# version are the same whenever they are built.
set(VELTRIX_RELEASE_DATE "Mon, 21 Dec 2026 00:00:00 +0000")
string(CONCAT changelog_text
       "veltrix (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Packages of the reader, its tools and the GCIDE data directory.\n\n"
       " -- ${VELTRIX_MAINTAINER}  ${VELTRIX_RELEASE_DATE}\n")
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog CONTENT "${changelog_text}")
add_custom_command(
  OUTPUT ${changelog}
  COMMAND sh -c "gzip -9nc '${CMAKE_CURRENT_BINARY_DIR}/changelog' > '${changelog}'"
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
  VERBATIM)
add_custom_target(veltrix_changelog ALL DEPENDS ${changelog})
foreach(pair veltrix:veltrix data_gcide:veltrix-data-gcide)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 component)
  list(GET pair 1 package)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  install(FILES ${changelog} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrix)
set(CPACK_PACKAGE_VENDOR "The Veltrix developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VELTRIX_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL veltrix data_gcide)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELTRIX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://veltrix.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_VELTRIX_PACKAGE_NAME veltrix)
set(CPACK_DEBIAN_VELTRIX_PACKAGE_SECTION text)
# The reader cannot open a window without Qt's platform plugins, which the Qt
# libraries only recommend; Times New Roman, the house face, resolves to
# Liberation Serif; DejaVu and Noto draw the letters of other scripts (Cyrillic
# and Greek, Arabic and Devanagari) that entries hold.
set(CPACK_DEBIAN_VELTRIX_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_VELTRIX_PACKAGE_RECOMMENDS
    "veltrix-data-gcide, fonts-liberation, fonts-dejavu-core, fonts-noto-core")
string(CONCAT CPACK_COMPONENT_VELTRIX_DESCRIPTION
    "dictionary reader and its tools\n"
    "A desktop reader for dictionaries in the Veltrix data format: type or pick a\n"
    "headword and read the formatted entry, follow cross references and\n"
    "double-clicked words, list the entries a headword occurs in, run Boolean\n"
    "searches, and copy, save or print entries. Also veltrix-lookup (the reader\n"
    "without windows), veltrix-build (the dictionary compiler) and qvn (the\n"
    "archive tool), and a small children's sample dictionary.")

set(CPACK_DEBIAN_DATA_GCIDE_PACKAGE_NAME veltrix-data-gcide)
set(CPACK_DEBIAN_DATA_GCIDE_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_GCIDE_PACKAGE_SECTION text)
set(CPACK_DEBIAN_DATA_GCIDE_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DATA_GCIDE_PACKAGE_ENHANCES veltrix)
string(CONCAT CPACK_COMPONENT_DATA_GCIDE_DESCRIPTION
    "GCIDE dictionary compiled for the Veltrix reader\n"
    "The Collaborative International Dictionary of English (about 200 000\n"
    "headwords), compiled from Debian's dict-gcide into a data directory that\n"
    "veltrix and veltrix-lookup find without being told where it is.")

include(CPack)
