// What each machine makes of a sound: the rate it plays, the pulse widths the player gives it and
// whether the rate is beyond its reach. Found by running the player itself, in the sound's stand-in
// image (stand_in_image.h), in pcsim on the machine's profile: into play and past the drift
// correction (PlayerWatch::run_past_drift), the samples played per emulated second from there on
// (from the speaker's writes) and the distinct pulse widths of the table play goes on with. What
// is read of the player's own state is PlayerWatch's (player_report.cpp), nothing here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pcspk/machines.h"
#include "pcspk/stand_in_image.h"

namespace pcspk {

struct MachineOutlook {
  std::string machine;  // the profile's name
  std::string about;    // what it stands for ("IBM PC/XT")
  std::string failure;  // why there are no figures (the player never played past its drift correction)
  double asked_rate = 0;
  double played_rate = 0;
  unsigned widths = 0;      // distinct pulse widths (first spin counts) the player plays with
  uint16_t period = 0;      // its pulse period after the drift correction
  bool out_of_reach = false;  // the machine cannot play that fast: shortest period, slower than asked
  bool below_reach = false;   // nor that slowly: the longest period its loop counts, faster than asked

  bool measured() const { return failure.empty(); }
  double rate_error() const { return asked_rate > 0 ? played_rate / asked_rate - 1 : 0; }
  double bits() const;  // the widths as bits of resolution
};

// The machines of the table: the XT and the AT at their real speed, the 16 MHz 386SX (the slower
// 386, where a 386 owner meets the player's limits: the 33 MHz DX already plays like the machines
// after it), a 486DX2-66 and a Pentium-100.
std::span<const char* const> outlook_machines();
// Their names for a message or a help text: "xt, at, 386sx-16, 486dx2-66 and pentium-100".
std::string outlook_machine_names();

// One machine (any profile) for one sound.
MachineOutlook machine_outlook(const MachineProfile& machine, const PlayedSound& sound);
// The same for a stand-in image already made for the sound.
MachineOutlook machine_outlook(const MachineProfile& machine, std::span<const uint8_t> stand_in);
// Every machine of the table, in its order.
std::vector<MachineOutlook> machine_outlooks(const PlayedSound& sound);

// "1 bit", "1.6 bits": pulse widths as bits of resolution.
std::string bits_text(unsigned widths);
// "2 widths (1 bit)", "3 widths (1.6 bits)".
std::string widths_text(unsigned widths);
// The table as lines of text, each starting with `indent`.
std::string outlook_text(std::span<const MachineOutlook> rows, const std::string& indent);

}  // namespace pcspk
