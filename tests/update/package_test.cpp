/*
 * Gives identify_package raw bytes and a target system, then compares the form and content it
 * returns, or its error. The same samples are tried on both systems, bare and inside zip archives,
 * because what is accepted depends on the target as well as the bytes. One string per row encodes
 * the expected outcome, and its prefix selects the checks the loop makes.
 */
#include <gtest/gtest.h>

#include "update/package.hpp"
#include "zip_writer.hpp"

using namespace zandori::update;

TEST(UpdatePackage, IdentifiedByItsFirstBytesPerTarget) {
    // The literal is split after \x7f because E and F are hexadecimal digits and would otherwise
    // be read as part of the escape.
    const std::string elf = std::string(
                                "\x7f"
                                "ELF\x02\x01\x01",
                                7) +
                            std::string(20, '\0');
    const std::string script = "#!/bin/sh\necho setup\n";
    const std::string exe = "MZ\x90\x00 windows setup";
    const std::string msi = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + "installer";
    const std::string not_found = "binary for the current target not found in the archive";
    const std::string invalid = "invalid updater binary format";
    struct Row {
        const char* name;
        const char* os;
        std::string bytes;
        std::string expected;  // "setup:<content>", "msi:<content>" or the error text
    };
    // Two refusals are kept apart: bare bytes of the wrong kind give the invalid-format error,
    // while a zip that opens but has no fitting entry, even an empty one, gives the not-found
    // error. For an accepted zip the expected content is that of the entry, not of the archive.
    const Row rows[] = {
        {"ELF on Linux", "linux", elf, "setup:" + elf},
        {"script on Linux", "linux", script, "setup:" + script},
        {"Windows setup refused on Linux", "linux", exe, invalid},
        {"installer package refused on Linux", "linux", msi, invalid},
        {"zip holding a script, after a read-me", "linux",
         fixtures::make_zip({{"README.txt", "read me"}, {"setup", script}}), "setup:" + script},
        {"zip holding only Windows files on Linux", "linux", fixtures::make_zip({{"zandori-setup.exe", exe}}),
         not_found},
        {"empty zip", "linux", fixtures::make_zip({}), not_found},
        {"Windows setup", "windows", exe, "setup:" + exe},
        {"installer package", "windows", msi, "msi:" + msi},
        {"ELF refused on Windows", "windows", elf, invalid},
        {"zip holding a setup program, by name", "windows",
         fixtures::make_zip({{"notes.md", "x"}, {"Zandori_0.3.0_x64-setup.EXE", exe}}), "setup:" + exe},
        {"zip holding an installer package", "windows", fixtures::make_zip({{"zandori.msi", msi}}), "msi:" + msi},
        {"zip holding a script on Windows", "windows", fixtures::make_zip({{"setup.sh", script}}), not_found},
        {"text", "linux", "hello", invalid},
        {"empty", "linux", "", invalid},
        {"zip signature with no archive behind it", "linux", std::string("PK\x03\x04", 4) + "junk",
         "!failed to open the update archive: "},
        {"PK followed by other bytes is not an archive", "linux", "PK\x01\x02", invalid},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto package = identify_package(row.bytes, row.os);
        if (row.expected.starts_with("setup:") || row.expected.starts_with("msi:")) {
            ASSERT_TRUE(package.ok()) << package.error();
            auto form =
                row.expected.starts_with("setup:") ? PackageForm::setup_program : PackageForm::installer_package;
            EXPECT_EQ(package->form, form);
            // Cuts at the first colon, which belongs to the prefix, so colons within the content
            // itself do no harm.
            EXPECT_EQ(package->bytes, row.expected.substr(row.expected.find(':') + 1));
        } else if (row.expected.starts_with("!")) {
            // A leading "!" asks for a match on the start of the error only, leaving the detail
            // after it open.
            ASSERT_FALSE(package.ok());
            EXPECT_TRUE(package.error().starts_with(row.expected.substr(1))) << package.error();
        } else {
            ASSERT_FALSE(package.ok());
            EXPECT_EQ(package.error(), row.expected);
        }
    }
}
