#!/usr/bin/env python3
"""Writes the 68 factory preset texts (factory_preset_NN.aurelo_preset) beside this script.

One table below holds every preset's sound; the rest of the script turns it into the
exact text the plug-in writes for a preset file: XML declaration, empty line, CR LF
after every line, escaped attributes, and values in the framework's number form
(a parameter's float widened to double: "N.0" for whole numbers, otherwise 16
significant digits without trailing zeros).

Run it after editing the table and commit the regenerated files:

    python3 resources/presets/make_factory_presets.py
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

NO_VALUE = object()  # an entry written with its id only: the parameter takes its default


def db(gain_db):
    """Linear gain factor for a level in dB (EQ bands, air shelf)."""
    return 10.0 ** (gain_db / 20.0)


# Entry orders. Most texts list the parameters in the start preset's order; older
# texts carry four retired reverb level ids and list the sections in another order.
START_ORDER = [
    "airEqIntensity", "band1Gain", "band2Gain", "band3Gain", "chorus", "deesserThreshold",
    "delayFeedback", "delayFilter", "delayMix", "delayPingPong", "delaySection", "delayTime",
    "drive", "eqSection", "fxSection", "inputGain", "main", "outputGain",
    "reverbGainShort", "reverbGainSmall", "reverbGainBig", "reverbGainLush", "reverbSection",
    "telephone", "reverbEnableBig", "reverbEnableLush", "reverbEnableShort", "reverbEnableSmall",
    "doublerIntensity",
]
RETIRED_IDS = ["reverbGain1", "reverbGain2", "reverbGain3", "reverbGain4"]
_HEAD = START_ORDER[:START_ORDER.index("outputGain") + 1]
RETIRED_ORDER_A = _HEAD + RETIRED_IDS + ["reverbSection", "telephone",
                                         "reverbGainShort", "reverbGainSmall", "reverbGainBig", "reverbGainLush",
                                         "reverbEnableBig", "reverbEnableLush", "reverbEnableShort", "reverbEnableSmall",
                                         "doublerIntensity", "bypass"]
RETIRED_ORDER_B = _HEAD + RETIRED_IDS + ["reverbSection", "telephone",
                                         "reverbEnableBig", "reverbEnableLush", "reverbEnableShort", "reverbEnableSmall",
                                         "reverbGainShort", "reverbGainSmall", "reverbGainBig", "reverbGainLush",
                                         "doublerIntensity", "bypass"]

# A neutral, finished vocal: moderate levelling, a touch of presence and air, light
# de-essing, a quiet quarter-note echo and a little room.
BASE = {
    "inputGain": 1.0, "main": 0.65,
    "eqSection": 1, "band1Gain": db(0), "band2Gain": db(0), "band3Gain": db(1), "airEqIntensity": db(1.5),
    "fxSection": 1, "deesserThreshold": 0.25, "drive": 0.0, "telephone": 0.0, "chorus": 0.0,
    "doublerIntensity": 0.0,
    "delaySection": 1, "delayPingPong": 1, "delayTime": 10, "delayFeedback": 0.15, "delayFilter": 0.4,
    "delayMix": 0.15,
    "reverbSection": 1, "reverbEnableShort": 1, "reverbEnableSmall": 1, "reverbEnableBig": 1,
    "reverbEnableLush": 1, "reverbGainShort": 0.1, "reverbGainSmall": 0.12, "reverbGainBig": 0.0,
    "reverbGainLush": 0.0,
    "outputGain": 1.0, "bypass": 0,
}

# Delay note indices (at 120 bpm): 4 "1/16" 125 ms, 7 "1/8" 250 ms, 8 "1/8D" 375 ms,
# 9 "1/4T" 333 ms, 10 "1/4" 500 ms, 11 "1/4D" 750 ms, 13 "1/2" 1 s.
S16, S8, D8, T4, Q4, D4, H2 = 4, 7, 8, 9, 10, 11, 13

# (name, text's own "artist" attribute or None, sound). Sounds override BASE; EQ in dB
# is converted with db(). Reverb levels: Short is a bright convolution room, Small a
# short plate, Big a long plate, Lush the longest and darkest plate.
PRESETS = [
    ("Brumo Startup Vocal", None, None),  # fixed values, see START_PRESET
    ("Lead Rockabilly 50's", "Brumo", dict(
        main=0.65, band1Gain=db(-2), band2Gain=db(2), band3Gain=db(1), airEqIntensity=db(0.5), drive=0.12,
        delayPingPong=0, delayTime=S16, delayFeedback=0.1, delayFilter=0.55, delayMix=0.45,
        reverbGainShort=0.05, reverbGainSmall=0.2)),
    ("Lead R&V", "Brumo", dict(
        main=0.7, band1Gain=db(-1), band3Gain=db(1.5), airEqIntensity=db(2), deesserThreshold=0.3,
        delayTime=D8, delayFeedback=0.3, delayFilter=0.45, delayMix=0.3,
        reverbGainShort=0.05, reverbGainSmall=0.15, reverbGainBig=0.3)),
    ("Lead Rap SM7B", "Brumo", dict(
        inputGain=1.25, main=0.8, band1Gain=db(-1), band3Gain=db(3), airEqIntensity=db(3), deesserThreshold=0.3,
        delayTime=S8, delayFeedback=0.1, delayMix=0.1, reverbGainShort=0.08, reverbGainSmall=0.1)),
    ("Lead Spacey", "Brumo", dict(
        main=0.7, band1Gain=db(-1), airEqIntensity=db(2.5), deesserThreshold=0.3, chorus=0.15,
        delayTime=D4, delayFeedback=0.55, delayFilter=0.5, delayMix=0.45,
        reverbGainShort=0.0, reverbGainSmall=0.05, reverbGainLush=0.6, outputGain=0.9)),
    ("Tovek's SM7b Lead", "Brumo", dict(
        inputGain=1.25, main=0.75, band1Gain=db(-0.5), band3Gain=db(2.5), airEqIntensity=db(2.5),
        deesserThreshold=0.3, delayTime=Q4, delayFeedback=0.2, delayMix=0.15,
        reverbGainShort=0.06, reverbGainSmall=0.12, reverbGainBig=0.1)),
    ("Lead Ballad Song", "Brumo", dict(
        main=0.6, band1Gain=db(-1), band2Gain=db(0.5), airEqIntensity=db(2), deesserThreshold=0.3,
        delayTime=Q4, delayFeedback=0.35, delayFilter=0.5, delayMix=0.25,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.35, reverbGainLush=0.25)),
    ("Lead Metal Screaming", "Brumo", dict(
        inputGain=1.2, main=0.95, band1Gain=db(-3), band2Gain=db(3), band3Gain=db(2), airEqIntensity=db(1),
        deesserThreshold=0.35, drive=0.35, delayTime=S8, delayFeedback=0.15, delayFilter=0.5, delayMix=0.15,
        reverbGainShort=0.15, reverbGainSmall=0.1, outputGain=0.7)),
    ("Lead Punk Rock", "Brumo", dict(
        main=0.85, band1Gain=db(-2), band2Gain=db(3), band3Gain=db(1.5), deesserThreshold=0.3, drive=0.25,
        delayPingPong=0, delayTime=S16, delayFeedback=0.05, delayFilter=0.5, delayMix=0.2,
        reverbGainShort=0.05, reverbGainSmall=0.15, outputGain=0.85)),
    ("Lead RnB or Afro", "Brumo", dict(
        main=0.7, band1Gain=db(1), band3Gain=db(1.5), airEqIntensity=db(3), deesserThreshold=0.35, chorus=0.05,
        delayTime=D8, delayFeedback=0.3, delayMix=0.25,
        reverbGainShort=0.0, reverbGainSmall=0.15, reverbGainBig=0.25)),
    ("Lead Rap Vantor", "Brumo", dict(
        inputGain=1.1, main=0.8, band1Gain=db(-1), band3Gain=db(2), airEqIntensity=db(2), deesserThreshold=0.35,
        delayTime=S8, delayFeedback=0.1, delayMix=0.12, reverbGainShort=0.12, reverbGainSmall=0.05)),
    ("Backs Rap", "Brumo", dict(
        main=0.85, band1Gain=db(-4), band2Gain=db(-1), band3Gain=db(2), airEqIntensity=db(1.5),
        deesserThreshold=0.4, chorus=0.15, doublerIntensity=0.6, delayTime=S8, delayMix=0.1,
        reverbGainShort=0.05, reverbGainSmall=0.2, outputGain=0.8)),
    ("Backs Qorin", "Brumo", dict(
        main=0.75, band1Gain=db(-5), band3Gain=db(1), airEqIntensity=db(2), deesserThreshold=0.4, chorus=0.25,
        doublerIntensity=0.5, delayTime=Q4, delayFeedback=0.25, delayMix=0.15,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.35, reverbGainLush=0.2, outputGain=0.8)),
    ("Adlibs Outta Space", "Brumo", dict(
        main=0.75, band1Gain=db(-6), band3Gain=db(2), airEqIntensity=db(2), deesserThreshold=0.35,
        telephone=0.15, chorus=0.3, delayTime=H2, delayFeedback=0.6, delayFilter=0.55, delayMix=0.55,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.7, outputGain=0.85)),
    ("Adlibs Phoneverb", "Brumo", dict(
        main=0.8, band1Gain=db(-4), band2Gain=db(2), airEqIntensity=db(0), telephone=0.8,
        delayTime=D8, delayFeedback=0.3, delayFilter=0.5, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.5, outputGain=0.85)),
    ("Adlibs Trap delay", "Brumo", dict(
        main=0.8, band1Gain=db(-4), band3Gain=db(2), airEqIntensity=db(2), deesserThreshold=0.35,
        delayTime=S8, delayFeedback=0.5, delayFilter=0.45, delayMix=0.5,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.1, outputGain=0.85)),
    ("Adlibs Vocal R&V", "Brumo", dict(
        main=0.75, band1Gain=db(-3), airEqIntensity=db(2), deesserThreshold=0.3,
        delayTime=Q4, delayFeedback=0.4, delayFilter=0.5, delayMix=0.35,
        reverbGainShort=0.05, reverbGainSmall=0.0, reverbGainBig=0.4, reverbGainLush=0.2, outputGain=0.85)),
    ("FX Surnatural", "Brumo", dict(
        main=0.75, band1Gain=db(-3), airEqIntensity=db(3), telephone=0.2, chorus=0.6, doublerIntensity=0.8,
        delayTime=T4, delayFeedback=0.45, delayFilter=0.5, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.0, reverbGainLush=0.6, outputGain=0.85)),
    ("FX Megaphone", "Brumo", dict(
        main=0.85, band1Gain=db(-8), band2Gain=db(5), band3Gain=db(2), airEqIntensity=db(-4),
        deesserThreshold=0.2, drive=0.6, telephone=0.85, delayPingPong=0, delayTime=S16, delayFeedback=0.1,
        delayFilter=0.6, delayMix=0.1, reverbGainShort=0.1, outputGain=0.8)),
    ("FX Phone Dry", "Brumo", dict(
        main=0.75, band1Gain=db(-6), band2Gain=db(3), airEqIntensity=db(-2), deesserThreshold=0.2, drive=0.1,
        telephone=0.9, delaySection=0, delayMix=0.0, reverbSection=0, reverbGainShort=0.0, reverbGainSmall=0.0,
        outputGain=0.9)),
    ("FX Radio dans la cuisine", "Brumo", dict(
        main=0.75, band1Gain=db(-4), band2Gain=db(2), airEqIntensity=db(-2), drive=0.2, telephone=0.6,
        delayTime=S16, delayFeedback=0.05, delayFilter=0.5, delayMix=0.1,
        reverbGainShort=0.3, reverbGainSmall=0.45, outputGain=0.85)),
    ("AMBIANCES ZOLVANE", "Brumo", dict(
        main=0.7, band1Gain=db(-4), airEqIntensity=db(2), deesserThreshold=0.3, chorus=0.2,
        delayTime=D4, delayFeedback=0.5, delayFilter=0.5, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.4, reverbGainLush=0.6, outputGain=0.85)),
    ("BACKS ZOLVANE", "Brumo", dict(
        main=0.8, band1Gain=db(-5), band3Gain=db(1.5), airEqIntensity=db(2), deesserThreshold=0.4, chorus=0.2,
        doublerIntensity=0.7, delayTime=D8, delayFeedback=0.2, delayMix=0.12,
        reverbGainShort=0.0, reverbGainSmall=0.25, reverbGainBig=0.2, outputGain=0.8)),
    ("LEAD ZOLVANE", "Brumo", dict(
        main=0.75, band1Gain=db(-1), band3Gain=db(1.5), airEqIntensity=db(2.5), deesserThreshold=0.3,
        delayTime=D8, delayFeedback=0.25, delayMix=0.2,
        reverbGainShort=0.05, reverbGainSmall=0.15, reverbGainBig=0.2)),
    ("WOO C LES ADLIBS DE LESPACE", "Brumo", dict(
        main=0.75, band1Gain=db(-6), band3Gain=db(1.5), airEqIntensity=db(2), telephone=0.25, chorus=0.25,
        delayTime=Q4, delayFeedback=0.65, delayFilter=0.55, delayMix=0.55,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.75, outputGain=0.8)),
    ("DOUCEMENT DRAVIN", "Brumo", dict(
        main=0.55, band1Gain=db(1), band3Gain=db(-0.5), airEqIntensity=db(1), deesserThreshold=0.35,
        delayTime=Q4, delayFeedback=0.25, delayFilter=0.6, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.15, reverbGainBig=0.3)),
    ("BACKS DANS LES TOILETTES EN BOIS", "Brumo", dict(
        main=0.7, band1Gain=db(-3), band2Gain=db(3), band3Gain=db(-2), airEqIntensity=db(-1),
        doublerIntensity=0.4, delaySection=0, delayMix=0.0,
        reverbGainShort=0.45, reverbGainSmall=0.6, outputGain=0.8)),
    ("LEAD SI PRISE PAS OUF", "Brumo", dict(
        inputGain=1.2, main=0.8, band1Gain=db(-3), band2Gain=db(-2), band3Gain=db(3), airEqIntensity=db(3),
        deesserThreshold=0.45, delayTime=S8, delayFeedback=0.1, delayMix=0.12,
        reverbGainShort=0.05, reverbGainSmall=0.15)),
    ("SCUZE NS OSKAL", "Brumo", dict(
        main=0.75, band1Gain=db(-1), band2Gain=db(1), airEqIntensity=db(2), drive=0.2, chorus=0.15,
        delayTime=D8, delayFeedback=0.35, delayMix=0.3,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.25, outputGain=0.9)),
    ("NT1 Female Vocal", None, dict(
        main=0.6, band1Gain=db(-2), band3Gain=db(-1), airEqIntensity=db(1.5), deesserThreshold=0.4,
        delayTime=Q4, delayFeedback=0.2, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.25)),
    ("Strings section shines immediately", None, dict(
        main=0.5, band1Gain=db(-1), band3Gain=db(3), airEqIntensity=db(4), deesserThreshold=0.2, chorus=0.1,
        delayTime=Q4, delayFeedback=0.25, delayMix=0.15,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.35, reverbGainLush=0.3)),
    ("C800g Clean Lead", None, dict(
        main=0.6, band1Gain=db(-1), airEqIntensity=db(1), deesserThreshold=0.35,
        delayTime=S8, delayFeedback=0.1, delayMix=0.12, reverbGainShort=0.05, reverbGainSmall=0.12)),
    ("Dist & Wet Adlib", None, dict(
        main=0.75, band1Gain=db(-5), band2Gain=db(2), airEqIntensity=db(1), drive=0.55,
        delayTime=D8, delayFeedback=0.45, delayFilter=0.5, delayMix=0.45,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.45, outputGain=0.85)),
    ("Slap delay Vocal", None, dict(
        main=0.65, band2Gain=db(1), delayPingPong=0, delayTime=S16, delayFeedback=0.08, delayFilter=0.5,
        delayMix=0.45, reverbGainShort=0.05, reverbGainSmall=0.1)),
    ("Sweet Chorus Guitar", None, dict(
        main=0.65, band1Gain=db(-1), airEqIntensity=db(2), chorus=0.6, doublerIntensity=0.3,
        delayTime=Q4, delayFeedback=0.2, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.2, reverbGainBig=0.15)),
    ("My juno sounds better now", None, dict(
        main=0.65, band1Gain=db(1), airEqIntensity=db(2), chorus=0.75,
        delayTime=D8, delayFeedback=0.3, delayFilter=0.5, delayMix=0.25,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainLush=0.3)),
    ("808 parallel Dist", None, dict(
        main=0.8, band1Gain=db(3), band2Gain=db(1), drive=0.5, delaySection=0, delayMix=0.0,
        reverbGainShort=0.05, reverbGainSmall=0.1, outputGain=0.85)),
    ("CZ8 Vocal", None, dict(
        main=0.7, band1Gain=db(-1), band3Gain=db(1), airEqIntensity=db(2), deesserThreshold=0.3,
        delayTime=S8, delayFeedback=0.15, delayMix=0.15,
        reverbGainShort=0.05, reverbGainSmall=0.15, reverbGainBig=0.1)),
    ("Stream Voice Condenser U87", "Stream & Video", dict(
        main=0.75, band1Gain=db(-1), airEqIntensity=db(1), deesserThreshold=0.35,
        delaySection=0, delayMix=0.0, reverbSection=0, reverbGainShort=0.0, reverbGainSmall=0.0)),
    ("Stream Voice Dynamic SM58", None, dict(
        inputGain=1.2, main=0.8, band1Gain=db(-1.5), band2Gain=db(-1), band3Gain=db(3), airEqIntensity=db(2.5),
        deesserThreshold=0.3, delaySection=0, delayMix=0.0, reverbSection=0,
        reverbGainShort=0.0, reverbGainSmall=0.0)),
    ("Stream Voice SM7b", None, dict(
        inputGain=1.4, main=0.8, band1Gain=db(-1), band3Gain=db(3.5), airEqIntensity=db(3),
        deesserThreshold=0.3, delaySection=0, delayMix=0.0, reverbSection=0,
        reverbGainShort=0.0, reverbGainSmall=0.0)),
    ("Cavernnnnnn", "Stream & Video", dict(
        main=0.7, band1Gain=db(2), band3Gain=db(-2), airEqIntensity=db(-1),
        delayTime=D8, delayFeedback=0.5, delayFilter=0.6, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.7, reverbGainLush=0.5, outputGain=0.85)),
    ("Talkie Walkie 3467", "Stream & Video", dict(
        main=0.9, band1Gain=db(-6), band2Gain=db(4), airEqIntensity=db(-4), drive=0.45, telephone=1.0,
        delaySection=0, delayMix=0.0, reverbSection=0, reverbGainShort=0.0, reverbGainSmall=0.0,
        outputGain=0.85)),
    ("Clean Vocals Reverb", "Brumo", dict(
        main=0.6, band1Gain=db(-1), airEqIntensity=db(1.5), deesserThreshold=0.3,
        delayTime=Q4, delayFeedback=0.15, delayMix=0.15,
        reverbGainShort=0.0, reverbGainSmall=0.15, reverbGainBig=0.35)),
    ("Lead OG Delay", "Brumo", dict(
        main=0.7, band1Gain=db(-1), band2Gain=db(1), airEqIntensity=db(1),
        delayTime=D4, delayFeedback=0.6, delayFilter=0.6, delayMix=0.45,
        reverbGainShort=0.0, reverbGainSmall=0.05, reverbGainBig=0.2, outputGain=0.9)),
    ("Megaphone Soundsystem", "Brumo", dict(
        main=0.85, band1Gain=db(-6), band2Gain=db(4), airEqIntensity=db(-3), drive=0.5, telephone=0.75,
        delayTime=Q4, delayFeedback=0.5, delayFilter=0.5, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.05, reverbGainBig=0.2, outputGain=0.8)),
    ("Space OG", "Brumo", dict(
        main=0.7, band1Gain=db(-2), airEqIntensity=db(1.5), chorus=0.15,
        delayTime=H2, delayFeedback=0.65, delayFilter=0.55, delayMix=0.5,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.3, reverbGainLush=0.6, outputGain=0.85)),
    ("Warm Slapback", "Brumo", dict(
        main=0.65, band1Gain=db(1.5), band3Gain=db(-1), airEqIntensity=db(0), drive=0.08,
        delayPingPong=0, delayTime=S16, delayFeedback=0.1, delayFilter=0.65, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.12)),
    ("All Over The Top", None, dict(
        main=0.95, band1Gain=db(-2), band2Gain=db(1), band3Gain=db(2), airEqIntensity=db(3),
        deesserThreshold=0.35, drive=0.3, chorus=0.3, doublerIntensity=0.6,
        delayTime=D8, delayFeedback=0.5, delayFilter=0.5, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainBig=0.3, reverbGainLush=0.5, outputGain=0.75)),
    ("Electro Lead", None, dict(
        main=0.8, band1Gain=db(-1), band3Gain=db(2), airEqIntensity=db(3), deesserThreshold=0.35, chorus=0.1,
        doublerIntensity=0.2, delayTime=D8, delayFeedback=0.35, delayMix=0.3,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.25, outputGain=0.9)),
    ("Female Lead Spacey", None, dict(
        main=0.7, band1Gain=db(-2), airEqIntensity=db(3), deesserThreshold=0.4, chorus=0.1,
        delayTime=D4, delayFeedback=0.55, delayFilter=0.5, delayMix=0.45,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.65, outputGain=0.9)),
    ("Male Lead Spacey", None, dict(
        main=0.7, band1Gain=db(1), airEqIntensity=db(2), deesserThreshold=0.3, chorus=0.1,
        delayTime=D4, delayFeedback=0.55, delayFilter=0.5, delayMix=0.45,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.65, outputGain=0.9)),
    ("Spacial Drive", None, dict(
        main=0.8, band1Gain=db(-3), band2Gain=db(2), airEqIntensity=db(1), drive=0.45,
        delayTime=Q4, delayFeedback=0.55, delayFilter=0.5, delayMix=0.45,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.5, outputGain=0.85)),
    ("Strange Life", None, dict(
        main=0.75, band1Gain=db(-3), airEqIntensity=db(1), telephone=0.4, chorus=0.5, doublerIntensity=0.5,
        delayTime=T4, delayFeedback=0.5, delayFilter=0.5, delayMix=0.4,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.4, outputGain=0.85)),
    ("80's Pop", None, dict(
        main=0.75, band1Gain=db(-1), band3Gain=db(2), airEqIntensity=db(2), deesserThreshold=0.3, chorus=0.3,
        delayTime=D8, delayFeedback=0.35, delayMix=0.3,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.5, outputGain=0.9)),
    ("Large Voice", None, dict(
        main=0.75, band1Gain=db(1.5), band3Gain=db(1), airEqIntensity=db(2), deesserThreshold=0.3,
        doublerIntensity=0.6, delayTime=S8, delayFeedback=0.15, delayMix=0.15,
        reverbGainShort=0.0, reverbGainSmall=0.15, reverbGainBig=0.35)),
    ("Passion Voice", None, dict(
        main=0.7, band2Gain=db(1.5), airEqIntensity=db(2), deesserThreshold=0.3, drive=0.05,
        delayTime=Q4, delayFeedback=0.3, delayMix=0.25,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.3, reverbGainLush=0.2)),
    ("Soft Pop Lead", None, dict(
        main=0.6, band1Gain=db(-1), airEqIntensity=db(2.5), deesserThreshold=0.4,
        delayTime=Q4, delayFeedback=0.2, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.15, reverbGainBig=0.2)),
    ("AstroLibs", None, dict(
        main=0.75, band1Gain=db(-5), band3Gain=db(1.5), airEqIntensity=db(2), telephone=0.3, chorus=0.3,
        delayTime=D4, delayFeedback=0.6, delayFilter=0.55, delayMix=0.5,
        reverbGainShort=0.0, reverbGainSmall=0.0, reverbGainLush=0.6, outputGain=0.85)),
    ("Dblssss", None, dict(
        main=0.8, band1Gain=db(-2), band3Gain=db(1), airEqIntensity=db(2), deesserThreshold=0.5, chorus=0.2,
        doublerIntensity=0.9, delayTime=S8, delayFeedback=0.15, delayMix=0.12,
        reverbGainShort=0.05, reverbGainSmall=0.15)),
    ("Good Mood Intro", None, dict(
        main=0.7, band3Gain=db(1), airEqIntensity=db(2), deesserThreshold=0.3, chorus=0.2,
        delayTime=Q4, delayFeedback=0.35, delayMix=0.3,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.3)),
    ("Harmo Phone", None, dict(
        main=0.75, band1Gain=db(-4), band2Gain=db(2), airEqIntensity=db(-1), telephone=0.65, chorus=0.3,
        doublerIntensity=0.5, delayTime=S8, delayFeedback=0.2, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.2, outputGain=0.85)),
    ("Lead Lust", None, dict(
        main=0.75, band1Gain=db(-1), band3Gain=db(1), airEqIntensity=db(3), deesserThreshold=0.35,
        delayTime=D8, delayFeedback=0.35, delayMix=0.3,
        reverbGainShort=0.0, reverbGainSmall=0.05, reverbGainBig=0.2, reverbGainLush=0.3, outputGain=0.9)),
    ("Vintage Lead", None, dict(
        main=0.7, band1Gain=db(-1), band2Gain=db(2), band3Gain=db(-1), airEqIntensity=db(-2), drive=0.15,
        telephone=0.2, delayPingPong=0, delayTime=S16, delayFeedback=0.1, delayFilter=0.6, delayMix=0.3,
        reverbGainShort=0.0, reverbGainSmall=0.2)),
    ("Deaf Tones", None, dict(
        inputGain=1.1, main=0.95, band1Gain=db(-2), band2Gain=db(3), airEqIntensity=db(0), deesserThreshold=0.35,
        drive=0.55, telephone=0.15, delayTime=S8, delayFeedback=0.1, delayMix=0.1,
        reverbGainShort=0.15, reverbGainSmall=0.1, outputGain=0.7)),
    ("Godd Screaming", None, dict(
        inputGain=1.1, main=1.0, band1Gain=db(-3), band2Gain=db(2), band3Gain=db(2), airEqIntensity=db(1),
        deesserThreshold=0.4, drive=0.4, delayTime=S8, delayFeedback=0.15, delayMix=0.15,
        reverbGainShort=0.15, reverbGainSmall=0.1, outputGain=0.75)),
    ("Lead Push", None, dict(
        main=0.9, band1Gain=db(-1), band2Gain=db(2), band3Gain=db(2), airEqIntensity=db(2),
        deesserThreshold=0.35, drive=0.15, delayTime=S8, delayFeedback=0.15, delayMix=0.12,
        reverbGainShort=0.05, reverbGainSmall=0.15, outputGain=0.85)),
    ("Power 90s", None, dict(
        main=0.88, band1Gain=db(-1), band2Gain=db(1.5), band3Gain=db(1), airEqIntensity=db(1.5),
        deesserThreshold=0.3, drive=0.2, chorus=0.15, delayTime=D8, delayFeedback=0.25, delayMix=0.2,
        reverbGainShort=0.0, reverbGainSmall=0.1, reverbGainBig=0.3, outputGain=0.85)),
]

# The start preset's exact texts (it is what every new instance starts with).
START_PRESET = [
    ("airEqIntensity", "1.336613416671753"), ("band1Gain", "1.0"), ("band2Gain", "0.9446706771850586"),
    ("band3Gain", "1.0"), ("chorus", "0.0410468690097332"), ("deesserThreshold", "0.2504062652587891"),
    ("delayFeedback", "0.1602242290973663"), ("delayFilter", "0.3899843990802765"),
    ("delayMix", "0.1997031271457672"), ("delayPingPong", "1.0"), ("delaySection", "1.0"),
    ("delayTime", "10.0"), ("drive", "0.01034375093877316"), ("eqSection", "1.0"), ("fxSection", "1.0"),
    ("inputGain", "1.0"), ("main", "0.699999988079071"), ("outputGain", "1.0"),
    ("reverbGainShort", "0.1318554431200027"), ("reverbGainSmall", "0.145956426858902"),
    ("reverbGainBig", "0.0"), ("reverbGainLush", "0.0"), ("reverbSection", "1.0"), ("telephone", "0.0"),
    ("reverbEnableBig", "1.0"), ("reverbEnableLush", None), ("reverbEnableShort", "1.0"),
    ("reverbEnableSmall", "1.0"), ("doublerIntensity", None),
]

# Which rows list what: fixed by the preset format's history.
BYPASS_ROWS = set(range(1, 8)) | {9} | set(range(11, 27))
BYPASS_ZERO_ROWS = {1, 2, 17, 19}
RETIRED_ROWS = {1, 2, 15, 16, 17, 18, 19, 20, 25}
RETIRED_ORDER_B_ROWS = {15, 16, 17, 18, 19, 20}
NO_DOUBLER_ROWS = {31, 36}
WITHOUT_VALUE = {
    "reverbEnableLush": set(range(68)),
    "reverbEnableShort": set(range(1, 5)) | {11, 12} | set(range(13, 38)),
    "reverbEnableSmall": set(range(1, 5)) | {11} | set(range(13, 38)),
    "reverbEnableBig": RETIRED_ROWS,
    "doublerIntensity": {0, 5, 6, 9, 10, 15, 18, 23, 29, 30, 32, 35, 38, 39, 40, 44, 62},
    "bypass": BYPASS_ROWS - BYPASS_ZERO_ROWS,
    "reverbGainBig": {1, 17, 18, 19},
    "reverbGainSmall": {16, 18},
    "reverbGainLush": {18, 19},
    "reverbGainShort": {15},
}


def as_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def number_text(x):
    """A parameter value as the framework writes it: the float widened to double."""
    x = as_float32(x)
    a = abs(x)
    if a == 0.0:
        return "0.0"
    if not (1.0e-5 < a < 1.0e6):
        raise ValueError("value outside the plain decimal form: %r" % x)
    if x == math.floor(x):
        return "%d.0" % int(x)
    if a < 1.0:
        places = 16 if a >= 0.1 else 17 if a >= 0.01 else 18 if a >= 1.0e-3 else 19 if a >= 1.0e-4 else 20
    else:
        places = 15 if a < 10.0 else 14 if a < 100.0 else 13
    text = "%.*f" % (places, x)
    return text.rstrip("0")


def escape(text):
    out = []
    for ch in text:
        c = ord(ch)
        if ch == "&":
            out.append("&amp;")
        elif ch == '"':
            out.append("&quot;")
        elif ch == "<":
            out.append("&lt;")
        elif ch == ">":
            out.append("&gt;")
        elif ch.isascii() and (ch.isalnum() or ch in " .,;:-()_+=?!$#@[]/|*%~{}'\\"):
            out.append(ch)
        else:
            out.append("&#%d;" % c)
    return "".join(out)


def entries_for(row, sound):
    if row == 0:
        return START_PRESET

    if row in RETIRED_ROWS:
        order = RETIRED_ORDER_B if row in RETIRED_ORDER_B_ROWS else RETIRED_ORDER_A
    else:
        order = START_ORDER + (["bypass"] if row in BYPASS_ROWS else [])
    if row in NO_DOUBLER_ROWS:
        order = [i for i in order if i != "doublerIntensity"]

    values = dict(BASE)
    values.update(sound)
    for ident, rows in WITHOUT_VALUE.items():
        if row in rows:
            values[ident] = NO_VALUE
    # The retired ids held the four reverb levels before the reverbs got their names.
    for retired, current in zip(RETIRED_IDS, ["reverbGainShort", "reverbGainSmall", "reverbGainBig",
                                              "reverbGainLush"]):
        values[retired] = 0.0 if values[current] is NO_VALUE else values[current]

    return [(ident, None if values[ident] is NO_VALUE else number_text(values[ident])) for ident in order]


def preset_text(name, artist, entries):
    attributes = [("name", name)] + ([("artist", artist)] if artist else [])
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', ""]
    tag = "<AureloValueTree"
    line, width = tag, 0
    for key, value in attributes:
        if width > 60:
            lines.append(line)
            line, width = " " * (len(tag) + 1), 0
        attribute = ' %s="%s"' % (key, escape(value))
        line += attribute
        width += len(attribute)
    lines.append(line + ">")
    for ident, value in entries:
        lines.append('  <PARAM id="%s"%s/>' % (ident, "" if value is None else ' value="%s"' % value))
    lines.append("</AureloValueTree>")
    return "".join(l + "\r\n" for l in lines)


def main():
    assert len(PRESETS) == 68
    for row, (name, artist, sound) in enumerate(PRESETS):
        if sound is not None:
            unknown = set(sound) - set(BASE)
            assert not unknown, (name, unknown)
        text = preset_text(name, artist, entries_for(row, sound or {}))
        path = os.path.join(HERE, "factory_preset_%02d.aurelo_preset" % row)
        with open(path, "wb") as f:
            f.write(text.encode("ascii"))


if __name__ == "__main__":
    main()
