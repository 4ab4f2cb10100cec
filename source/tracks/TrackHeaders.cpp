/*
 * Keeps one TrackComponent per track in step with the song and turns the clicks in them into
 * changes of the song. A click runs one of the methods here, which asks the song for the change;
 * the header shows the result when showSong() next reads the settings back. Track numbers start at
 * 1 and the vector at 0, so tracks[i] is the header of track i + 1.
 */
#include "tracks/TrackHeaders.h"
#include "arrangement/ArrangementGeometry.h"
#include "engine/Instruments.h"
#include "look/Palette.h"

namespace brevora
{
using namespace ArrangementGeometry;

namespace
{
    constexpr int HeaderInset = 10;  // the headers' margin in their column
    constexpr int HeaderWidth = 180; // a header's width
} // namespace

TrackHeaders::TrackHeaders (ShownSong& song)
    : shown (song)
{
    tracks.reserve (MaxTracks);
    showSong();
}

void TrackHeaders::fillInstrumentMenu (juce::ComboBox& box)
{
    box.clear (juce::dontSendNotification);
    // The ids start at 1 because a ComboBox keeps 0 for "nothing selected"; an id is also the
    // instrument number the song stores.
    for (int id = 1; id <= Instruments::Count; ++id)
        box.addItem (Instruments::nameOf (id), id);
    box.setTextWhenNothingSelected ("Select instrument");
    box.setSelectedId (Instruments::Piano, juce::dontSendNotification);
}

void TrackHeaders::showSong()
{
    const auto& a = shown.get();
    // Headers come and go only at the end, so the ones that stay keep the track number their
    // callbacks captured. From 3 to 5 tracks, headers 4 and 5 are added.
    while ((int) tracks.size() < a.numTracks)
        addHeader();
    while ((int) tracks.size() > a.numTracks)
    {
        removeChildComponent (tracks.back().get());
        tracks.pop_back();
    }
    for (size_t i = 0; i < tracks.size() && i < a.settings.tracks.size(); ++i)
    {
        const auto& s = a.settings.tracks[i];
        tracks[i]->show (s.instrument, s.muted, s.soloed, s.armed);
    }
    // Called directly, because new headers need their place although the column's own size has not
    // changed.
    resized();
    repaint();
}

void TrackHeaders::addHeader()
{
    const int number = (int) tracks.size() + 1;
    auto header = std::make_unique<TrackComponent> (number, [] (juce::ComboBox* box) { fillInstrumentMenu (*box); });
    header->onArmClicked = [this, number] { toggleTrackArmed (number); };
    header->onMuteClicked = [this, number] { toggleTrackMute (number); };
    header->onSoloClicked = [this, number] { toggleTrackSolo (number); };
    header->onInstrumentChosen = [this, number] (int id) { setTrackInstrument (number, id); };
    // std::min holds the index at MaxTracks - 1 at most, whatever the header's number.
    const auto& s = shown.get().settings.tracks[(size_t) std::min (number, MaxTracks) - 1];
    header->show (s.instrument, s.muted, s.soloed, s.armed);
    addAndMakeVisible (*header);
    tracks.push_back (std::move (header));
}

void TrackHeaders::setScroll (int pixels)
{
    if (pixels == scroll)
        return;
    scroll = pixels;
    resized();
    repaint();
}

void TrackHeaders::resized()
{
    // Tops can be negative: a header scrolled out above the column is cut off by it.
    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i]->setBounds (HeaderInset, TrackHeight * (int) i - scroll, HeaderWidth, TrackHeight);
}

void TrackHeaders::paint (juce::Graphics& g)
{
    // Below the last track the column is empty.
    const int lanesBottom = std::min (getHeight(), TrackHeight * (int) tracks.size() - scroll);
    g.fillAll (Palette::windowBackground);
    g.setColour (Palette::trackColumn);
    // lanesBottom is negative once all tracks are scrolled above the top; the strip then gets
    // height 0.
    g.fillRect (getLocalBounds().withBottom (std::max (0, lanesBottom)));
}

void TrackHeaders::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The event ends here and does not go on to the parent, even when onWheel is empty.
    if (onWheel)
        onWheel (e, wheel);
}

void TrackHeaders::addTrack() { shown.commands().addTrack(); }

void TrackHeaders::removeTrack()
{
    if (shown.get().numTracks > MinTracks)
        shown.commands().removeTrack();
}

void TrackHeaders::toggleTrackMute (int track) { shown.commands().toggleTrackMute (track); }

void TrackHeaders::toggleTrackSolo (int track) { shown.commands().toggleTrackSolo (track); }

void TrackHeaders::toggleTrackArmed (int track)
{
    // A setting of the moment, outside the undo history.
    const auto& a = shown.get();
    // The range is tested before track - 1 is used as an index. The new state is the opposite of
    // the song's, not of what the button shows.
    if (track >= 1 && track <= a.numTracks)
        shown.getSong().setTrackArmed (track, !a.settings.tracks[(size_t) track - 1].armed);
}

void TrackHeaders::setTrackInstrument (int track, int instrumentId) { shown.commands().setTrackInstrument (track, instrumentId); }
} // namespace brevora
