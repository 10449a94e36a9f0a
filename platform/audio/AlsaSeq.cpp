// ALSA sequencer devices: every writable port of another client is a MIDI output, every readable
// one a MIDI input. Output goes straight to the port (no subscription); input comes through a port
// of ours per open input, which admits no outside subscription, and only events whose source is
// the chosen port are taken.
#include "platform/audio/AudioInternal.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace audio {

namespace {

struct Address {
    int client = 0;
    int port = 0;
};

// The process's one sequencer client, shared by the input and output devices. A single handle
// serves output, port handling and the reader thread, so once Open is done m_io is held around its
// use. Where both locks are needed m_io comes first and m_mapLock second; the reverse order could
// deadlock.
class SeqClient {
public:
    // Opens on first use, and the static keeps the result: after a failed open Get stays null for
    // the rest of the process.
    static SeqClient* Get()
    {
        static SeqClient* client = [] {
            auto* c = new SeqClient;  // lives to the end: devices may close during exit
            if (!c->Open()) {
                delete c;
                return static_cast<SeqClient*>(nullptr);
            }
            return c;
        }();
        return client;
    }

    struct PortEntry {
        Address address;
        std::string name;
        bool writable = false;
        bool readable = false;
    };

    std::vector<PortEntry> List()
    {
        std::vector<PortEntry> ports;
        std::lock_guard<std::mutex> hold(m_io);
        snd_seq_client_info_t* cinfo;
        snd_seq_port_info_t* pinfo;
        snd_seq_client_info_alloca(&cinfo);
        snd_seq_port_info_alloca(&pinfo);
        // The queries return the next number above the one set, so -1 starts at the first client,
        // and below at each client's first port.
        snd_seq_client_info_set_client(cinfo, -1);
        while (snd_seq_query_next_client(m_seq, cinfo) >= 0) {
            int client = snd_seq_client_info_get_client(cinfo);
            // Our own ports must not show up as devices, nor the system client's.
            if (client == m_self || client == SND_SEQ_CLIENT_SYSTEM)
                continue;
            snd_seq_port_info_set_client(pinfo, client);
            snd_seq_port_info_set_port(pinfo, -1);
            while (snd_seq_query_next_port(m_seq, pinfo) >= 0) {
                unsigned caps = snd_seq_port_info_get_capability(pinfo);
                if (caps & SND_SEQ_PORT_CAP_NO_EXPORT)
                    continue;
                PortEntry e;
                e.address = {client, snd_seq_port_info_get_port(pinfo)};
                e.name = snd_seq_port_info_get_name(pinfo);
                // Both bits of a pair are needed: a port with WRITE but without SUBS_WRITE is not
                // listed as an output. A port with neither pair still gets an entry, which
                // AlsaOutputs and AlsaInputs filter out.
                constexpr unsigned w = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
                constexpr unsigned r = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
                e.writable = (caps & w) == w;
                e.readable = (caps & r) == r;
                ports.push_back(e);
            }
        }
        return ports;
    }

    // ---- output ----

    bool OpenOutput()
    {
        // The port is made once and kept; the outputs share it as their source address.
        std::lock_guard<std::mutex> hold(m_io);
        if (m_outPort < 0)  // readable by us only: nobody may subscribe to it
            m_outPort = snd_seq_create_simple_port(m_seq, "Kantorel Player Out", SND_SEQ_PORT_CAP_READ,
                                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return m_outPort >= 0;
    }

    // Sends one complete message to dest from m_outPort, which OpenOutput must have created. Needs
    // at least one byte, since the first one chooses between the sysex path and the encoder.
    void Send(Address dest, const BYTE* bytes, size_t size)
    {
        std::lock_guard<std::mutex> hold(m_io);
        snd_seq_event_t ev;
        snd_seq_ev_clear(&ev);
        if (bytes[0] == 0xF0) {
            // The event points to the caller's bytes instead of copying them, which is enough
            // because the send happens within this call.
            snd_seq_ev_set_sysex(&ev, static_cast<unsigned>(size), const_cast<BYTE*>(bytes));
        } else {
            // Drops a partial message or running status left by an earlier encode, so that one
            // message's bytes cannot complete another's.
            snd_midi_event_reset_encode(m_encoder);
            long used = snd_midi_event_encode(m_encoder, bytes, static_cast<long>(size), &ev);
            if (used <= 0 || ev.type == SND_SEQ_EVENT_NONE)
                return;
        }
        snd_seq_ev_set_source(&ev, m_outPort);
        snd_seq_ev_set_dest(&ev, dest.client, dest.port);
        // Direct means without a queue: the event carries no delivery time, so the timing comes
        // from when the caller sends.
        snd_seq_ev_set_direct(&ev);
        // The handle does not block (the reader shares it): when the kernel's pool is full, wait
        // for room a little, then give the event up.
        for (int attempt = 0; attempt < 10; ++attempt) {
            // Success and lasting errors both end the loop; only a full pool retries. Ten polls of
            // 2 ms limit the wait to about 20 ms.
            if (snd_seq_event_output_direct(m_seq, &ev) != -EAGAIN)
                return;
            std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(m_seq, POLLOUT)));
            snd_seq_poll_descriptors(m_seq, fds.data(), static_cast<unsigned>(fds.size()), POLLOUT);
            ::poll(fds.data(), fds.size(), 2);
        }
    }

    // ---- input ----

    MMRESULT Connect(Address source, const std::shared_ptr<MidiInTarget>& target)
    {
        std::lock_guard<std::mutex> hold(m_io);
        // Writable, but not by subscription: only our own connection feeds it.
        int port = snd_seq_create_simple_port(m_seq, "Kantorel Player In", SND_SEQ_PORT_CAP_WRITE,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        if (port < 0)
            return MMSYSERR_NOMEM;
        // A failed connection takes the new port away again, so a failed open leaves neither a
        // port nor a map entry.
        if (snd_seq_connect_from(m_seq, port, source.client, source.port) < 0) {
            snd_seq_delete_simple_port(m_seq, port);
            return MMSYSERR_ALLOCATED;
        }
        {
            // The entry is added while m_io is still held, so the reader cannot fetch an event for
            // this port before it can look the port up.
            std::lock_guard<std::mutex> map(m_mapLock);
            m_inputs[port] = {source, target};
        }
        // One reader serves all inputs. It starts with the first successful connection, and
        // Disconnect leaves it running.
        if (!m_reader.joinable())
            m_reader = std::thread([this] { Read(); });
        return MMSYSERR_NOERROR;
    }

    void Disconnect(const std::shared_ptr<MidiInTarget>& target)
    {
        std::lock_guard<std::mutex> hold(m_io);
        std::lock_guard<std::mutex> map(m_mapLock);
        // Looks for the target, not the source: a device opened for two targets has two ports, and
        // only the one asked for goes. An unknown target changes nothing.
        for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it) {
            if (it->second.target == target) {
                snd_seq_disconnect_from(m_seq, it->first, it->second.source.client, it->second.source.port);
                snd_seq_delete_simple_port(m_seq, it->first);
                m_inputs.erase(it);
                return;
            }
        }
    }

private:
    struct Input {
        Address source;
        std::shared_ptr<MidiInTarget> target;
    };

    bool Open()
    {
        // Without read and write access to the device no open is tried, and both device lists come
        // back empty.
        if (::access("/dev/snd/seq", R_OK | W_OK) != 0)
            return false;
        // Non-blocking, because the reader fetches with m_io held: a blocking read on an empty
        // queue would keep senders out.
        if (snd_seq_open(&m_seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0)
            return false;
        snd_seq_set_client_name(m_seq, "Kantorel Player");
        m_self = snd_seq_client_id(m_seq);
        snd_midi_event_new(256, &m_encoder);
        snd_midi_event_new(256, &m_decoder);
        snd_midi_event_no_status(m_decoder, 1);  // whole messages, no running status
        return m_encoder && m_decoder;
    }

    // The reading thread: takes each event of a port of ours from its chosen source only.
    void Read()
    {
        std::vector<pollfd> fds;
        {
            std::lock_guard<std::mutex> hold(m_io);
            int n = snd_seq_poll_descriptors_count(m_seq, POLLIN);
            fds.resize(static_cast<size_t>(n));
            snd_seq_poll_descriptors(m_seq, fds.data(), static_cast<unsigned>(n), POLLIN);
        }
        // Polls without a lock, so others can use the handle meanwhile, then fetches until the
        // queue is empty. The poll result is not needed: after a timeout the first fetch simply
        // finds nothing.
        for (;;) {
            ::poll(fds.data(), fds.size(), 100);
            for (;;) {
                snd_seq_event_t* ev = nullptr;
                BYTE bytes[16];
                long size = 0;
                std::shared_ptr<MidiInTarget> target;
                {
                    std::lock_guard<std::mutex> hold(m_io);
                    // A negative result means an empty queue or an error, and both lead back to
                    // the poll. The event belongs to the handle, so it is decoded before m_io is
                    // released.
                    if (snd_seq_event_input(m_seq, &ev) < 0 || !ev)
                        break;
                    std::lock_guard<std::mutex> map(m_mapLock);
                    auto it = m_inputs.find(ev->dest.port);
                    // Variable-length events such as sysex are skipped, since Deliver takes at
                    // most three bytes packed into a DWORD.
                    if (it == m_inputs.end() || ev->source.client != it->second.source.client ||
                        ev->source.port != it->second.source.port || snd_seq_ev_is_variable(ev))
                        continue;
                    size = snd_midi_event_decode(m_decoder, bytes, sizeof bytes, ev);
                    target = it->second.target;
                }
                if (size < 1 || size > 3)
                    continue;
                // The status goes lowest: 90 3C 64 becomes 0x643C90.
                DWORD msg = bytes[0];
                if (size > 1)
                    msg |= static_cast<DWORD>(bytes[1]) << 8;
                if (size > 2)
                    msg |= static_cast<DWORD>(bytes[2]) << 16;
                // Called with no lock held, so the target may send or connect from here without
                // deadlock. The copied shared_ptr keeps it alive even if its entry is erased
                // meanwhile.
                target->Deliver(msg);
            }
        }
    }

    snd_seq_t* m_seq = nullptr;
    int m_self = -1;
    int m_outPort = -1;
    snd_midi_event_t* m_encoder = nullptr;
    snd_midi_event_t* m_decoder = nullptr;
    std::mutex m_io;       // the sequencer handle
    std::mutex m_mapLock;  // m_inputs
    std::map<int, Input> m_inputs;
    std::thread m_reader;  // runs to the end of the process
};

// Bytes of a short message: its status tells how many.
size_t ShortLength(BYTE status)
{
    // A data byte is no status; 0 makes ShortMsg send nothing.
    if (status < 0x80)
        return 0;
    // The mask joins 0xC0 and 0xD0, program change and channel pressure, which have one data byte:
    // 0xD5 gives 0xC0 and so 2, while 0x93 gives 0x80 and so 3.
    if (status < 0xF0)
        return (status & 0xE0) == 0xC0 ? 2 : 3;
    switch (status) {
    case 0xF1:
    case 0xF3: return 2;
    case 0xF2: return 3;
    // Sysex has no fixed length and goes through LongMsg.
    case 0xF0:
    case 0xF7: return 0;
    default: return 1;
    }
}

// An output port of another client. It holds no sequencer state of its own: Open makes sure the
// shared source port exists, and Close has nothing to undo.
class AlsaOut : public MidiOutDevice {
public:
    AlsaOut(Address a, const std::string& name)
        : m_address(a), m_name(DeviceName(name)),
          m_key("alsa:" + std::to_string(a.client) + ":" + std::to_string(a.port) + ":" + name)
    {
    }
    const std::string& Name() const override { return m_name; }
    std::string Key() const override { return m_key; }
    MMRESULT Open() override
    {
        SeqClient* c = SeqClient::Get();
        return c && c->OpenOutput() ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
    }
    void Close() override {}
    // Unpacks from the low byte up, so 0x643C90 goes out as 90 3C 64. The scheduled time is
    // unused, as the event leaves during the call. Open must have succeeded first, since the
    // client pointer is not tested.
    void ShortMsg(DWORD msg, uint64_t) override
    {
        BYTE bytes[3] = {static_cast<BYTE>(msg), static_cast<BYTE>(msg >> 8), static_cast<BYTE>(msg >> 16)};
        size_t n = ShortLength(bytes[0]);
        if (n > 0)
            SeqClient::Get()->Send(m_address, bytes, n);
    }
    void LongMsg(const BYTE* data, size_t size) override
    {
        // Data that does not begin a sysex, such as a continuation block, is dropped.
        if (size >= 2 && data[0] == 0xF0)
            SeqClient::Get()->Send(m_address, data, size);
    }

private:
    Address m_address;
    std::string m_name;
    // Built from the full name, not the shortened one, so a port number taken over by a port of
    // another name gives a different key.
    std::string m_key;
};

// An input port of another client. Each Open makes a port of ours for its target, so Close needs
// the same target to find it.
class AlsaIn : public MidiInDevice {
public:
    AlsaIn(Address a, const std::string& name)
        : m_address(a), m_name(DeviceName(name)),
          m_key("alsa:" + std::to_string(a.client) + ":" + std::to_string(a.port) + ":" + name)
    {
    }
    const std::string& Name() const override { return m_name; }
    std::string Key() const override { return m_key; }
    MMRESULT Open(const std::shared_ptr<MidiInTarget>& target) override
    {
        SeqClient* c = SeqClient::Get();
        return c ? c->Connect(m_address, target) : MMSYSERR_NODRIVER;
    }
    void Close(const std::shared_ptr<MidiInTarget>& target) override
    {
        if (SeqClient* c = SeqClient::Get())
            c->Disconnect(target);
    }

private:
    Address m_address;
    std::string m_name;
    std::string m_key;
};

}  // namespace

std::vector<std::shared_ptr<MidiOutDevice>> AlsaOutputs()
{
    std::vector<std::shared_ptr<MidiOutDevice>> list;
    if (SeqClient* c = SeqClient::Get())
        for (const auto& p : c->List())
            if (p.writable)
                list.push_back(std::make_shared<AlsaOut>(p.address, p.name));
    return list;
}

// A port that works both ways is in this list and in AlsaOutputs, with the same key in each.
std::vector<std::shared_ptr<MidiInDevice>> AlsaInputs()
{
    std::vector<std::shared_ptr<MidiInDevice>> list;
    if (SeqClient* c = SeqClient::Get())
        for (const auto& p : c->List())
            if (p.readable)
                list.push_back(std::make_shared<AlsaIn>(p.address, p.name));
    return list;
}

}  // namespace audio
