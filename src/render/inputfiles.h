#pragma once
// The renderer's input: files of received bytes, read in order and in
// blocks, so input of any size passes through a buffer of fixed size.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr size_t InputBlockSize = 64 * 1024;

using BlockSink = std::function<void(const uint8_t* data, size_t size)>;

// Hands every block of every input to take, in order; "-" is standard input
// (the descriptor stdinFd). False, with error set to "cannot read 'NAME':
// REASON", at the first input that cannot be opened or read; the blocks
// before it have been handed on.
bool ReadInputs(const std::vector<std::string>& inputs, int stdinFd, const BlockSink& take, std::string& error);
