// quillfen-jack-play: a JACK client that plays a stereo programme, over and over, from two
// output ports, so that a script can connect them to the application's live input.
//
//     quillfen-jack-play CLIENT-NAME FILE.f32
//
// FILE.f32 is raw interleaved 32-bit float stereo at the server's rate (sox makes one with
// "sox in.wav -t f32 -c 2 -r 48000 out.f32"). The client's ports are CLIENT-NAME:out_1 and
// CLIENT-NAME:out_2; it prints "playing" once they exist and runs until it is interrupted
// or terminated. Exit status 1 when the file or the server cannot be used.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace
{
std::atomic<bool> running { true };

void stop (int) { running = false; }

/** The programme and the play position, shared with the process callback. */
struct Player
{
    std::vector<float> frames;   // interleaved left, right
    size_t frameCount = 0;
    size_t position = 0;         // touched by the process callback only
    jack_port_t* ports[2] {};
};

int process (jack_nframes_t count, void* arg)
{
    auto& player = *static_cast<Player*> (arg);
    auto* left = static_cast<float*> (jack_port_get_buffer (player.ports[0], count));
    auto* right = static_cast<float*> (jack_port_get_buffer (player.ports[1], count));

    for (jack_nframes_t i = 0; i < count; ++i)
    {
        left[i] = player.frames[2 * player.position];
        right[i] = player.frames[2 * player.position + 1];
        if (++player.position == player.frameCount)
            player.position = 0;
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s CLIENT-NAME FILE.f32\n", argv[0]);
        return 1;
    }

    Player player;
    {
        std::ifstream in (argv[2], std::ios::binary);
        std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        player.frameCount = bytes.size() / (2 * sizeof (float));
        player.frames.resize (player.frameCount * 2);
        std::copy_n (bytes.data(), player.frameCount * 2 * sizeof (float), reinterpret_cast<char*> (player.frames.data()));
    }
    if (player.frameCount == 0)
    {
        std::fprintf (stderr, "%s holds no stereo float frames\n", argv[2]);
        return 1;
    }

    jack_status_t status {};
    jack_client_t* client = jack_client_open (argv[1], JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf (stderr, "no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    player.ports[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    player.ports[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (player.ports[0] == nullptr || player.ports[1] == nullptr
        || jack_set_process_callback (client, process, &player) != 0 || jack_activate (client) != 0)
    {
        std::fprintf (stderr, "the JACK client could not start\n");
        jack_client_close (client);
        return 1;
    }

    std::signal (SIGINT, stop);
    std::signal (SIGTERM, stop);
    std::printf ("playing\n");
    std::fflush (stdout);

    while (running)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    jack_deactivate (client);
    jack_client_close (client);
    return 0;
}
