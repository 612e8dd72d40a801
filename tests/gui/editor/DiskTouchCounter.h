#pragma once

namespace quillfen::test
{

/** Counts the file-system calls (stat, access, open, opendir and their variants) that the
    constructing thread makes while the counter lives. Other threads are not counted, so a
    probe or analysis thread at work does not disturb a message-thread count. */
class DiskTouchCounter
{
public:
    DiskTouchCounter();
    ~DiskTouchCounter();

    DiskTouchCounter (const DiskTouchCounter&) = delete;
    DiskTouchCounter& operator= (const DiskTouchCounter&) = delete;

    int touches() const noexcept { return count; }

private:
    int count = 0;
    int* previous = nullptr;
};

} // namespace quillfen::test
