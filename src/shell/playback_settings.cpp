/*
 * Defines the single settings object the playback code shares.
 */
#include "shell/playback_settings.h"

// Untouched, it means an unshown run from 0 ms, without ranges or scripted keys.
PlaybackSettings playbackSettings;
