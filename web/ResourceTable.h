#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstddef>
#include <cstdint>

// One resource served to the control page's web view from memory. It owns
// nothing: every field refers to data compiled into the deliverable.
struct ResourceEntry
{
    const char* path;          // relative to the resource-provider root, no leading "/"
    const unsigned char* data; // the resource's bytes
    std::int32_t size;         // number of bytes at data
    const char* mimeType;      // handed to the web view with the bytes
};

constexpr std::size_t resourceCount = 9;

// The served resources, in their fixed order (the content version depends on it).
// Built on first use, thread-safely; read-only afterwards.
using ResourceTable = std::array<ResourceEntry, resourceCount>;

const ResourceTable& getResourceTable();

// Content version: FNV-1a 64 over each row's data and then its path, in row order;
// the low 32 bits in lower-case hex without padding.
juce::String computeResourceVersion (const ResourceEntry* rows, std::size_t count);
juce::String computeResourceVersion();

// The content version of the served table, computed once per process; later calls
// return a shared copy of the kept text.
juce::String getResourceVersion();
