#pragma once

#include "engine/Song.h"
#include "engine/SongCommands.h"

#include <functional>
#include <memory>

namespace brevora
{
// The song as a window shows it: the version its views last showed, and the
// commands made against that version. A command made after the song has moved
// on to a version not shown yet (a state from the host, a take committed on
// another thread) is refused, and onMovedOn lets the user know.
class ShownSong
{
public:
    explicit ShownSong (Song& songToShow)
        : song (songToShow)
        , shown (songToShow.get())
    {
    }

    Song& getSong() const noexcept { return song; }
    const Arrangement& get() const noexcept { return *shown; }
    const std::shared_ptr<const Arrangement>& pointer() const noexcept { return shown; }
    const SongTiming& timing() const noexcept { return shown->settings.timing; }

    // The views are about to show the song as it is now.
    void catchUp() { shown = song.get(); }

    SongCommands commands() const
    {
        return SongCommands (song,
                             shown,
                             [this]
                             {
                                 if (onMovedOn)
                                     onMovedOn();
                             });
    }

    std::function<void()> onMovedOn;

private:
    Song& song;
    std::shared_ptr<const Arrangement> shown;
};
} // namespace brevora
