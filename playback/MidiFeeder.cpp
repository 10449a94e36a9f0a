#include "playback/MidiFeeder.h"

CMidiFeeder::CMidiFeeder(IMidiFeederOwner* player) : m_player(player) {}
CMidiFeeder::~CMidiFeeder() = default;
void CMidiFeeder::Reset() {}
void CMidiFeeder::ClearHighlights() {}
bool CMidiFeeder::CreateIterator(bool, int) { return false; }
void CMidiFeeder::Prepare() {}
bool CMidiFeeder::Refill() { return false; }
void CMidiFeeder::OnTakenEvent(uint32_t) {}
void CMidiFeeder::ShuttleTo(int tick) { m_shuttlePosition = tick; }
bool CMidiFeeder::IsForward() const { return true; }
void CMidiFeeder::AddTrack(CMidiTrack*) {}
void CMidiFeeder::OnTrackRemoved(CMidiTrack*) {}
void CMidiFeeder::OnEventRemoved(CMidiTrackEvent*) {}
void CMidiFeeder::OnSongRemoved(CMidi*) {}
int CMidiFeeder::GetSongPerformanceEnd() const { return 0; }
