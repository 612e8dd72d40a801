/*
 * Converts a snapshot to the flat Block that the sequence-counter storage publishes, and back. On
 * the writer thread publish() and publishDefault() both go through store(); on the reader thread
 * read() hands a validated copy to toSnapshot(). The two conversions mirror each other field by
 * field, so a field added to one has to be added to the other or it reads back as its default.
 */
#include "ThirdOctaveLivePublisher.h"

void ThirdOctaveLivePublisher::publish (const ThirdOctaveSnapshot& snapshot) noexcept
{
    store (snapshot, ++publishCount);
}

void ThirdOctaveLivePublisher::publishDefault() noexcept
{
    publishCount = 0;
    store (ThirdOctaveSnapshot {}, 0);
}

// The snapshot's own publication value is not used: the number stored comes from the caller, 0 for
// the default snapshot.
void ThirdOctaveLivePublisher::store (const ThirdOctaveSnapshot& s, std::uint64_t publication) noexcept
{
    Block b;
    b.scope = (std::uint32_t) s.scope;
    b.momentStatus = s.momentStatus;
    b.programmeStatus = s.programmeStatus;
    b.bandMask = s.bandMask;
    // Flushed alone gives 1, settled alone 2, both 3; toSnapshot() tests each bit separately.
    b.flushState = (s.flushed ? 1 : 0) + (s.flushSettled ? 2 : 0);
    b.epoch = s.epoch;
    b.captureSequence = s.sequence;
    b.publication = publication;
    b.sampleRate = s.sampleRate;
    b.samplesProcessed = s.samplesProcessed;
    b.flushSamples = s.flushSamples;
    b.samplesSinceEpoch = s.samplesSinceEpoch;
    b.nonFiniteLeft = s.nonFiniteLeft;
    b.nonFiniteRight = s.nonFiniteRight;
    b.bankSamples = s.bankSamples;
    b.moment = s.moment;
    b.programme = s.programme;
    published.publish (b);
}

ThirdOctaveSnapshot ThirdOctaveLivePublisher::toSnapshot (const Block& b) noexcept
{
    ThirdOctaveSnapshot s;
    s.scope = (ThirdOctaveSnapshot::Scope) b.scope;
    s.momentStatus = b.momentStatus;
    s.programmeStatus = b.programmeStatus;
    s.bandMask = b.bandMask;
    s.flushed = (b.flushState & 1) != 0;
    s.flushSettled = (b.flushState & 2) != 0;
    s.epoch = b.epoch;
    s.sequence = b.captureSequence;
    s.publication = b.publication;
    s.sampleRate = b.sampleRate;
    s.samplesProcessed = b.samplesProcessed;
    s.flushSamples = b.flushSamples;
    s.samplesSinceEpoch = b.samplesSinceEpoch;
    s.nonFiniteLeft = b.nonFiniteLeft;
    s.nonFiniteRight = b.nonFiniteRight;
    s.bankSamples = b.bankSamples;
    s.moment = b.moment;
    s.programme = b.programme;
    return s;
}
