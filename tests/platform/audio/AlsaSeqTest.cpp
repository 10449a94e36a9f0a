// ALSA sequencer ports as devices, against a sequencer client of the test's own (skipped where
// /dev/snd/seq is missing).
#include "AudioFixture.h"

#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

// A second sequencer client plays the outside world: the tests open its ports as MIDI devices by
// name and check what travels each way. For output, midiOutShortMsg sends and Receive reads the
// event on the client's side. For input, SendNoteOn sends from one of the client's two ports, and
// the Collect callback puts what arrives into an Inbox that the test waits on. The second port
// exists to send what the opened device must refuse.
class AlsaSeqTest : public AudioFixture {
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        // Skipping returns from SetUp before the client is opened, so m_seq stays null and
        // TearDown has to test it.
        if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
            GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
        ASSERT_GE(snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
        snd_seq_set_client_name(m_seq, "Kantorel Seq Test");
        m_client = snd_seq_client_id(m_seq);
        // The READ flags let others subscribe to what the port sends, the WRITE flags let them
        // send to it, so one port can serve as an input and an output device.
        constexpr unsigned all = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE |
                                 SND_SEQ_PORT_CAP_SUBS_WRITE;
        m_port = snd_seq_create_simple_port(m_seq, "Kantorel Test Port", all, SND_SEQ_PORT_TYPE_MIDI_GENERIC);
        m_other = snd_seq_create_simple_port(m_seq, "Kantorel Other Port", all, SND_SEQ_PORT_TYPE_MIDI_GENERIC);
        ASSERT_GE(m_port, 0);
        ASSERT_GE(m_other, 0);
    }
    void TearDown() override
    {
        if (m_seq)
            snd_seq_close(m_seq);
        AudioFixture::TearDown();
    }

    // The next event for the test's client, or null after two seconds.
    snd_seq_event_t* Receive()
    {
        pollfd fd{};
        snd_seq_poll_descriptors(m_seq, &fd, 1, POLLIN);
        // Events already fetched into the library's buffer would not wake poll, so the buffer is
        // asked first and poll waits only when it is empty.
        if (snd_seq_event_input_pending(m_seq, 1) == 0 && ::poll(&fd, 1, 2000) <= 0)
            return nullptr;
        snd_seq_event_t* ev = nullptr;
        // The event stays in the library's input buffer: the caller must not free it and should
        // use it before the next Receive.
        return snd_seq_event_input(m_seq, &ev) >= 0 ? ev : nullptr;
    }

    // Sends a note-on for channel 0 with velocity 64. With a dest it goes straight to that port;
    // with null it goes to the subscribers of fromPort.
    void SendNoteOn(int fromPort, int note, snd_seq_addr_t* dest)
    {
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        snd_seq_ev_set_noteon(&ev, 0, note, 64);
        snd_seq_ev_set_source(&ev, fromPort);
        if (dest)
            snd_seq_ev_set_dest(&ev, dest->client, dest->port);
        else
            snd_seq_ev_set_subs(&ev);
        // Direct delivery bypasses the queues, and the direct output call below needs no separate
        // drain.
        snd_seq_ev_set_direct(&ev);
        snd_seq_event_output_direct(m_seq, &ev);
    }

    snd_seq_t* m_seq = nullptr;
    int m_client = -1;
    int m_port = -1;
    int m_other = -1;
};

// Shared by the driver's callback and the test, so data is touched only while lock is held.
struct Inbox {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<std::pair<DWORD_PTR, DWORD_PTR>> data;
};

void Collect(HMIDIIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
{
    // The callback also gets messages such as the opening of the device; only short MIDI data
    // belongs in the box.
    if (msg != MIM_DATA)
        return;
    auto* box = reinterpret_cast<Inbox*>(instance);
    std::lock_guard<std::mutex> hold(box->lock);
    box->data.emplace_back(p1, p2);
    box->cv.notify_all();
}

TEST_F(AlsaSeqTest, TestClientIsListedAndReceivesWhatIsSent)
{
    int device = OutDevice("Kantorel Test Port");
    ASSERT_GT(device, 0);  // after the synthesizer
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, static_cast<UINT>(device), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The low byte comes first: 0x91 is note-on for channel 1, 0x3C is note 60 and 0x50 the
    // velocity.
    ASSERT_EQ(midiOutShortMsg(out, 0x503C91), MMSYSERR_NOERROR);
    snd_seq_event_t* ev = Receive();
    ASSERT_NE(ev, nullptr);
    EXPECT_EQ(ev->type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(ev->dest.port, m_port);
    EXPECT_EQ(ev->data.note.channel, 1);
    EXPECT_EQ(ev->data.note.note, 60);
    EXPECT_EQ(ev->data.note.velocity, 0x50);
    midiOutClose(out);
}

TEST_F(AlsaSeqTest, InputIsTakenOnlyFromTheChosenPortAndOurPortAdmitsNoSubscription)
{
    int device = InDevice("Kantorel Test Port");
    ASSERT_GE(device, 0);
    // The callback holds this address, so the box must live until midiInClose at the end of the
    // test.
    Inbox box;
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, static_cast<UINT>(device), reinterpret_cast<DWORD_PTR>(&Collect),
                         reinterpret_cast<DWORD_PTR>(&box), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);

    // Find the port ours reads through: the one subscribed to the test port.
    snd_seq_query_subscribe_t* query;
    snd_seq_query_subscribe_alloca(&query);
    snd_seq_addr_t root{static_cast<unsigned char>(m_client), static_cast<unsigned char>(m_port)};
    snd_seq_query_subscribe_set_root(query, &root);
    // Asks for those who read from the test port; index 0 then gives the first of them.
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);
    snd_seq_query_subscribe_set_index(query, 0);
    ASSERT_GE(snd_seq_query_port_subscribers(m_seq, query), 0);
    // Copied, because the call returns a pointer into the query.
    snd_seq_addr_t ours = *snd_seq_query_subscribe_get_addr(query);

    EXPECT_LT(snd_seq_connect_to(m_seq, m_other, ours.client, ours.port), 0);  // no outside subscription
    // Sent before note 60, so if it were let through it would be expected first in the box or as a
    // second entry.
    SendNoteOn(m_other, 61, &ours);  // straight to our port from another source: dropped
    SendNoteOn(m_port, 60, nullptr);  // through the subscription: taken
    std::unique_lock<std::mutex> hold(box.lock);
    // The wait releases the lock, which lets Collect add its entry; the predicate also covers data
    // that arrived before the wait began.
    ASSERT_TRUE(box.cv.wait_for(hold, std::chrono::seconds(2), [&] { return !box.data.empty(); }));
    // Status 0x90 in the low byte, then note 60 as 0x3C and velocity 64 as 0x40.
    EXPECT_EQ(box.data[0].first, 0x403C90u);
    EXPECT_EQ(box.data[0].second, 0u);  // milliseconds since midiInStart on the virtual clock
    // Unlocked during the pause, since Collect would otherwise block and a late stray note could
    // not show up in the count.
    hold.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hold.lock();
    EXPECT_EQ(box.data.size(), 1u);
    hold.unlock();
    midiInClose(in);
}

}  // namespace
