// The printer ports: what the profile connects them to receives every byte printed through a
// handle, a standard handle or a redirection, and a port with nowhere to go says so.
#include "platform/dos/printer_port.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/bios/printer_bios.h"
#include "tests/dos/dos_fixture.h"

namespace kx {
namespace {

using test::DosFixture;
using test::TempTree;

class PrinterPorts : public DosFixture {
  protected:
    void SetUp() override {
        DosFixture::SetUp();
        // LPT1 (and PRN) print into a file, LPT2 through a command that copies its input.
        Boot({}, std::nullopt,
             "[printers]\nLPT1_file = " + (tree / "lpt1.prn").string() +
                 "\nLPT2_command = tee -a \"" + (tree / "lpt2 out.prn").string() + "\"\n");
    }
    std::string Printed(const char* name) { return TempTree::Read(tree / name); }
};

TEST_F(PrinterPorts, HandlesPrintIntoTheFileAndThroughTheCommand) {
    tree.File("lpt1.prn", "vorher\r\n");
    for (const char* device : {"PRN", "lpt1.txt", "C:\\NOWHERE\\..\\LPT2"}) {
        SCOPED_TRACE(device);
        auto h = dos->Open(device, OpenAccess::Write);
        ASSERT_EQ(h.error, DosOk);
        EXPECT_EQ(dos->Write(h.value, std::string("Zeile \x84\r\n")).value, 9u);
        EXPECT_EQ(dos->Close(h.value), DosOk);
    }
    // Appended, bytes as printed (CP437, CR LF); the command has finished when Close returns.
    EXPECT_EQ(Printed("lpt1.prn"), "vorher\r\nZeile \x84\r\nZeile \x84\r\n");
    EXPECT_EQ(Printed("lpt2 out.prn"), "Zeile \x84\r\n");
    // Handle 4 is the standard printer, PRN.
    EXPECT_EQ(dos->Write(4, "std").value, 3u);
    EXPECT_EQ(dos->Close(4), DosOk);
    EXPECT_EQ(Printed("lpt1.prn"), "vorher\r\nZeile \x84\r\nZeile \x84\r\nstd");
    // Reading a printer gives nothing and prints nothing.
    auto r = dos->Open("LPT2", OpenAccess::Read);
    ASSERT_EQ(r.error, DosOk);
    dos->Close(r.value);
    EXPECT_EQ(Printed("lpt2 out.prn"), "Zeile \x84\r\n");
}

TEST_F(PrinterPorts, RedirectionDescriptorsPrintAndAreWaitedFor) {
    auto fd = dos->OpenForHost("LPT2", Dos::HostHandleMode::Write);
    ASSERT_EQ(fd.error, DosOk);
    ASSERT_EQ(::write(fd.value, "umgeleitet\r\n", 12), 12);
    EXPECT_EQ(dos->CloseForHost(fd.value), DosOk);
    EXPECT_EQ(Printed("lpt2 out.prn"), "umgeleitet\r\n");
    auto file = dos->OpenForHost("PRN", Dos::HostHandleMode::Append);
    ASSERT_EQ(file.error, DosOk);
    ASSERT_EQ(::write(file.value, "x", 1), 1);
    EXPECT_EQ(dos->CloseForHost(file.value), DosOk);
    EXPECT_EQ(Printed("lpt1.prn"), "x");
    // A job whose descriptor was left open ends with the PC.
    auto left = dos->OpenForHost("LPT2", Dos::HostHandleMode::Write);
    ASSERT_EQ(left.error, DosOk);
    ASSERT_EQ(::write(left.value, "offen", 5), 5);
    dos.reset();
    EXPECT_EQ(Printed("lpt2 out.prn"), "umgeleitet\r\noffen");
}

TEST_F(PrinterPorts, PortsThatCannotPrintGiveADosError) {
    struct Case {
        const char* profile;
        const char* device;
        DosError error;
    } cases[] = {
        {"[printers]\nLPT3_command = kx-no-such-print-command\n", "LPT3", DosWriteFault},
        {"[printers]\nLPT1 = offline\n", "PRN", DosNotReady},
        {"[printers]\nLPT2 = paper\n", "LPT2", DosPrinterOutOfPaper},
        {"[printers]\nLPT1_file = /nonexistent/dir/x.prn\n", "LPT1", DosWriteFault},
        {"[printers]\n", "LPT1", DosWriteFault},  // connected to nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + c.device);
        Boot({}, std::nullopt, c.profile);
        EXPECT_EQ(dos->Open(c.device, OpenAccess::Write).error, c.error);
        EXPECT_EQ(dos->Create(c.device).error, c.error);
        EXPECT_EQ(dos->OpenForHost(c.device, Dos::HostHandleMode::Write).error, c.error);
    }
    // A command that fails, or ends before taking everything, is a failed printout and never
    // a signal that ends the program.
    Boot({}, std::nullopt, "[printers]\nLPT1_command = false\nLPT2_command = true\n");
    auto failing = dos->Open("LPT1", OpenAccess::Write);
    ASSERT_EQ(failing.error, DosOk);
    EXPECT_EQ(dos->Close(failing.value), DosWriteFault);
    auto early = dos->Open("LPT2", OpenAccess::Write);
    ASSERT_EQ(early.error, DosOk);
    const std::string lots(1 << 20, 'x');
    EXPECT_EQ(dos->Write(early.value, lots).error, DosWriteFault);
    dos->Close(early.value);
}

TEST(PrinterStatus, TheBiosStatusFollowsTheProfile) {
    ProfileResult r = ParseMachineProfile(
        "[printers]\nLPT1_file = a.prn\nLPT2 = offline\nLPT2_command = lp\nLPT3 = paper\n"
        "LPT3_file = c.prn\n",
        "/p/m.ini");
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(PrinterStatus(r.profile, 0), 0x90);
    EXPECT_EQ(PrinterStatus(r.profile, 1), 0x08);
    EXPECT_EQ(PrinterStatus(r.profile, 2), 0x38);
    EXPECT_EQ(PrinterStatus(r.profile, 3), 0x09);
    // Nothing connected: as a port without a printer, whatever state the printer was given.
    r.profile.printerOutputs[0] = {};
    EXPECT_EQ(PrinterStatus(r.profile, 0), 0x09);
    EXPECT_EQ(PrinterPortOf("prn.txt"), 0u);
    EXPECT_EQ(PrinterPortOf("LPT3"), 2u);
    EXPECT_FALSE(PrinterPortOf("LPT4"));
    EXPECT_FALSE(PrinterPortOf("COM1"));
}

}  // namespace
}  // namespace kx
