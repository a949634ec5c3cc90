# Every external library is found here once, so folders only name imported targets.
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(Iconv REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
find_package(ZXing REQUIRED)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets UiTools Svg PrintSupport Test)
find_package(Cups REQUIRED)

# Debian ships MuPDF as static archives only; link its third-party set explicitly.
find_library(MUPDF_LIB mupdf REQUIRED PATHS /usr/lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
find_library(MUPDF_THIRD_LIB mupdf-third REQUIRED PATHS /usr/lib /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
add_library(quillet_mupdf INTERFACE)
target_link_libraries(quillet_mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB} mujs gumbo openjp2 jbig2dec jpeg PkgConfig::HARFBUZZ PkgConfig::FREETYPE
  png16 brotlidec brotlicommon z m Threads::Threads)
