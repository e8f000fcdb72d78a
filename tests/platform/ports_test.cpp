// The port table and its kinds of port, through the platform's file and
// port operations.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/host.h"
#include "platform/port_table.h"
#include "platform/script/script_ports.h"
#include "tests/support/test_files.h"

namespace {

// Two receiver sentences, checksums and all.
const std::string gga = "$GPGGA,1,4807.0380,N,01131.0000,E,1*6F\r\n";
const std::string rmc = "$GPRMC,2,A*38\r\n";

// One ReadFile call into a 4096-byte buffer, so toRead must stay within 4096; the result has
// exactly the count that was read.
std::string readBlock(HANDLE port, DWORD toRead = 200) {
  char buffer[4096] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(port, buffer, toRead, &got, nullptr));
  return std::string(buffer, got);
}

// Sets only the fields the tests compare; every other field stays zero.
DCB settings(DWORD baud, BYTE byteSize, BYTE parity, BYTE stopBits) {
  DCB dcb = {};
  dcb.DCBlength = sizeof(DCB);
  dcb.BaudRate = baud;
  dcb.ByteSize = byteSize;
  dcb.Parity = parity;
  dcb.StopBits = stopBits;
  return dcb;
}

TEST(PortTable, ListsAndOpensTheConfiguredPorts) {
  // COM4 names a replay file that does not exist, so it is listed but cannot open.
  portTableConfigure({{0, "script"}, {4, "replay:/no/such/file.nmea"}});
  const std::string listing = portTableListing();
  EXPECT_NE(listing.find("COM0 script\n"), std::string::npos);
  EXPECT_NE(listing.find("COM4 replay:/no/such/file.nmea\n"), std::string::npos);

  EXPECT_EQ(portTableOpen(9), INVALID_HANDLE_VALUE);  // not in the table
  EXPECT_EQ(portTableOpen(4), INVALID_HANDLE_VALUE);  // cannot be opened

  // Opening "COM0:" through CreateFileW reaches the same table entry as portTableOpen(0).
  HANDLE port = CreateFileW(u"COM0:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(portTableDescribe(port), "COM0 script");
  // An open port cannot be opened a second time until it is closed.
  EXPECT_EQ(portTableOpen(0), INVALID_HANDLE_VALUE);  // exclusive
  EXPECT_TRUE(CloseHandle(port));
  // A closed handle has an empty description.
  EXPECT_EQ(portTableDescribe(port), "");
  port = portTableOpen(0);
  EXPECT_NE(port, INVALID_HANDLE_VALUE);
  CloseHandle(port);
}

TEST(PortTable, ScriptPortsReturnTheQueuedBlocks) {
  portTableConfigure({{6, "script"}});
  HANDLE port = portTableOpen(6);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readBlock(port), "");  // nothing queued
  // Queues a block, then a failure, then 300 bytes, which are met in that order by the reads after
  // the purge.
  scriptPortQueueRead(6, "abc");
  scriptPortQueueFail(6);
  scriptPortQueueRead(6, std::string(300, 'x'));
  EXPECT_TRUE(PurgeComm(port, PURGE_RXCLEAR));  // queued blocks are what arrives later
  EXPECT_EQ(readBlock(port), "abc");
  char buffer[8];
  DWORD got = 99;
  // The queued failure makes this read fail and report zero bytes.
  EXPECT_FALSE(ReadFile(port, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(got, 0u);
  // What does not fit a read comes with the next one.
  EXPECT_EQ(readBlock(port), std::string(200, 'x'));
  // The 100 bytes that the 200-byte read left behind.
  EXPECT_EQ(readBlock(port), std::string(100, 'x'));
  EXPECT_EQ(readBlock(port), "");
  CloseHandle(port);
}

TEST(PortTable, SettingsWithinWhatAReceiverLinkUses) {
  portTableConfigure({{6, "script"}});
  HANDLE port = portTableOpen(6);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  struct Case {
    DCB dcb;
    bool accepted;
  };
  // Accepted: 4800 to 115200 baud, 7 or 8 data bits, none, even or odd parity, and ONESTOPBIT;
  // refused: 1200 and 230400 baud, 6 bits, parity value 3, stop-bits value 1.
  const Case cases[] = {
      {settings(4800, 8, NOPARITY, ONESTOPBIT), true},    {settings(115200, 7, EVENPARITY, ONESTOPBIT), true},
      {settings(38400, 8, ODDPARITY, ONESTOPBIT), true},  {settings(1200, 8, NOPARITY, ONESTOPBIT), false},
      {settings(230400, 8, NOPARITY, ONESTOPBIT), false}, {settings(9600, 6, NOPARITY, ONESTOPBIT), false},
      {settings(9600, 8, 3, ONESTOPBIT), false},          {settings(9600, 8, NOPARITY, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dcb.BaudRate) + " " + std::to_string(c.dcb.ByteSize));
    DCB before = {};
    ASSERT_TRUE(GetCommState(port, &before));
    EXPECT_EQ(bool(SetCommState(port, &c.dcb)), c.accepted);
    DCB after = {};
    ASSERT_TRUE(GetCommState(port, &after));
    // A refused setting must leave the state that was read just before it.
    const DCB& expected = c.accepted ? c.dcb : before;
    EXPECT_EQ(after.BaudRate, expected.BaudRate);
    EXPECT_EQ(after.ByteSize, expected.ByteSize);
    EXPECT_EQ(after.Parity, expected.Parity);
  }
  CloseHandle(port);
}

class ReplayPort : public ::testing::Test {
 protected:
  // Writes the content, points COM3 at it and sets 115200 baud, the rate the timings in these
  // tests count on.
  HANDLE open(const std::string& content) {
    EXPECT_TRUE(folder_.write("replay.nmea", content));
    portTableConfigure({{3, "replay:" + folder_.path("replay.nmea")}});
    HANDLE port = portTableOpen(3);
    DCB fast = settings(115200, 8, NOPARITY, ONESTOPBIT);
    EXPECT_TRUE(SetCommState(port, &fast));
    return port;
  }
  ScratchFolder folder_{"replay"};
};

// Each read waits for a sentence to end and takes what has come by then:
// read after read, the file again and again, nothing lost or doubled.
TEST_F(ReplayPort, ReadsFollowTheFileInALoop) {
  const std::string& a = gga;
  const std::string& b = rmc;
  HANDLE port = open(a + b);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  std::string got;
  for (int i = 0; i < 4; ++i) {
    const std::string block = readBlock(port);
    EXPECT_FALSE(block.empty());
    got += block;
  }
  // A read of 10 bytes returns exactly 10, even in the middle of a sentence.
  const std::string tenth = readBlock(port, 10);
  EXPECT_EQ(tenth.size(), 10u);
  got += tenth;
  EXPECT_GE(got.size(), 2 * (a + b).size());
  std::string stream;
  while (stream.size() < got.size()) stream += a + b;
  EXPECT_EQ(got, stream.substr(0, got.size()));
  CloseHandle(port);
}

// After a slow paint a read takes all that has arrived, not just the next
// sentence, as a driver hands over its buffer.
TEST_F(ReplayPort, AReadTakesEverythingThatHasArrived) {
  const std::string pair = gga + rmc;
  HANDLE port = open(pair);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  // The first read ends with the first complete sentence.
  EXPECT_EQ(readBlock(port), gga);
  usleep(30000);  // about 345 bytes at 115200 baud
  const std::string all = readBlock(port, 4000);
  EXPECT_GE(all.size(), 5 * pair.size());
  // The stream goes on with rmc, the sentence after the one the first read took.
  std::string stream = rmc;
  while (stream.size() < all.size()) stream += pair;
  EXPECT_EQ(all, stream.substr(0, all.size()));
  CloseHandle(port);
}

TEST_F(ReplayPort, PurgeDropsWhatArrivedAndTheStreamStaysInStep) {
  const std::string& a = gga;
  HANDLE port = open(a);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  usleep(100000);  // about 1150 bytes arrive meanwhile
  PurgeComm(port, PURGE_RXCLEAR);
  // The rest of the sentence under way (and what came while reading), then on in step.
  const std::string rest = readBlock(port, 4000);
  // The purge dropped what had arrived, so much less than the roughly 1150 bytes comes back.
  EXPECT_LT(rest.size(), 500u);
  const std::string next = readBlock(port, 4000);
  std::string stream;
  while (stream.size() < rest.size() + next.size() + a.size()) stream += a;
  // The two reads must join into the looped file, starting within its first sentence.
  EXPECT_LT(stream.find(rest + next), a.size());
  CloseHandle(port);
}

TEST_F(ReplayPort, AnEmptyFileGivesEmptyReads) {
  HANDLE port = open("");
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  EXPECT_EQ(readBlock(port), "");
  CloseHandle(port);
}

// A listening socket on the loopback standing in for a TCP feed or gpsd.
class Feed {
 public:
  // Binds to port 0 on the loopback, so the system picks a free port, which getsockname reads back
  // into port_.
  Feed() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Feed() {
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Blocks until a client connects, so tests call it only after portTableOpen has connected.
  void accept() { peer_ = ::accept(listener_, nullptr, nullptr); }
  void send(const std::string& bytes) {
    ASSERT_EQ(::send(peer_, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
  }
  // One recv of at most 256 bytes; zero or an error gives an empty string.
  std::string receive() {
    char buffer[256];
    ssize_t got = recv(peer_, buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, got) : "";
  }
  // Closing the peer is how the tests make the feed go away.
  void hangUp() {
    close(peer_);
    peer_ = -1;
  }

 private:
  int listener_ = -1, peer_ = -1, port_ = 0;
};

TEST(StreamPorts, TcpFeedReadsThroughTheSentenceAndSurvivesTheFeedGoingAway) {
  Feed feed;
  portTableConfigure({{1, "tcp:" + feed.address()}});
  HANDLE port = portTableOpen(1);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  feed.accept();
  const std::string& a = gga;
  // Starts with the tail of an earlier sentence and ends partway into the next one.
  feed.send("ld tail\r\n" + a + "$GPRMC,2");
  // The read ends with the chunk that completes a sentence; none of it is dropped.
  EXPECT_EQ(readBlock(port), "ld tail\r\n" + a + "$GPRMC,2");
  DWORD written = 0;
  // Writes to the port go out on the socket to the feed.
  EXPECT_TRUE(WriteFile(port, "$X\r\n", 4, &written, nullptr));
  EXPECT_EQ(feed.receive(), "$X\r\n");

  feed.hangUp();
  PurgeComm(port, PURGE_RXCLEAR);
  char buffer[200];
  DWORD got = 0;
  // Once the feed has hung up, reads fail, and they keep failing.
  EXPECT_FALSE(ReadFile(port, buffer, sizeof buffer, &got, nullptr));
  EXPECT_FALSE(ReadFile(port, buffer, sizeof buffer, &got, nullptr));
  CloseHandle(port);
}

TEST(StreamPorts, GpsdIsAskedForNmeaAndItsJsonLinesAreSkipped) {
  Feed feed;
  portTableConfigure({{2, "gpsd:" + feed.address()}});
  HANDLE port = portTableOpen(2);
  ASSERT_NE(port, INVALID_HANDLE_VALUE);
  feed.accept();
  // The first bytes the port sends on connecting are this WATCH request.
  EXPECT_EQ(feed.receive(), "?WATCH={\"enable\":true,\"nmea\":true}\n");
  const std::string a = "$GNGGA,1,4807.0380,N,01131.0000,E,1*71\r\n";
  // The JSON lines are split across two sends, so the skipping must work across reads.
  feed.send("{\"class\":\"VERSION\",\"release\":\"3.25\"}\r\n{\"class\":\"DEVICES\",\"devices\":[");
  feed.send("{\"path\":\"/dev/ttyUSB0\"}]}\n" + a);
  EXPECT_EQ(readBlock(port), a);
  CloseHandle(port);
}

TEST(StreamPorts, ARefusedConnectionIsAFailedOpen) {
  int port;
  {
    Feed closed;  // a port nobody listens on once it is gone
    port = std::stoi(closed.address().substr(10));
  }
  // Entry 1 points at the listener that has just closed, and entry 2 gives no port at all.
  portTableConfigure({{1, "tcp:127.0.0.1:" + std::to_string(port)}, {2, "tcp:no-port-given"}});
  EXPECT_EQ(portTableOpen(1), INVALID_HANDLE_VALUE);
  EXPECT_EQ(portTableOpen(2), INVALID_HANDLE_VALUE);
}

}  // namespace
