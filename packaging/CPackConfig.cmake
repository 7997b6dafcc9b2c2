# The Debian package: `cmake --build build --target package` (or `cpack` in
# build/). Its library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestora)
set(CPACK_PACKAGE_VENDOR "The Vestora developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "calculator and record keeper for employee stock options")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESTORA_MAINTAINER}")  # see data/CMakeLists.txt
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The synopsis is the summary above; CPack indents these lines and turns the
# empty one into the paragraph mark.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Vestora keeps the records of an employee stock option plan in one account
file: grants with their vesting schedules, exercises, tax rates, broker fees,
stock splits and recorded prices. For any date it shows how many options can
be exercised and what selling them at a price would return (gross,
withholding, estimated additional tax and net), projects prices with a growth
rate, plans exercises, summarises them by grant and year, draws a graph and
exports the account as comma-separated text.

The package holds the desktop program, the command-line tool vestora-cli and
a sample account.")
# SOURCE_DATE_EPOCH for the package's times and the sample's dates.
set(CPACK_VESTORA_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/source_date.cmake)
include(CPack)
