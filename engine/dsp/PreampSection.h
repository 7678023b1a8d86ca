#pragma once

// Memory of the preamp section on one channel.
struct PreampChannelState
{
    double dcX1 = 0.0;        // previous input of the DC blocker
    double dcY1 = 0.0;        // previous output of the DC blocker, before soft clipping
    double inMix = 0.0;       // smoothed IN switch: 0 = section out, 1 = section in
    double mixSmoothed = 0.0; // smoothed MIX as a fraction: 0 = dry, 1 = fully processed
};
