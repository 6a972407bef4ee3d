// One image of the set, chosen by the declarations render.sh passes:
//   Variant  0 power on, 1 power off, 2 About panel
//   Control  0 none (plate), 1..12 the control to draw (see below)
//   Frame    the control's frame index
//   Pass     0 everything; 1 the control's silhouette only (white on black);
//            2 the control invisible but casting its shadow; 3 the plate alone
//   RX, RY, RW, RH  the plate rectangle under the camera, in plate pixels

#ifndef (Variant) #declare Variant = 0; #end
#ifndef (Control) #declare Control = 0; #end
#ifndef (Frame) #declare Frame = 0; #end
#ifndef (Pass) #declare Pass = 0; #end

#include "lighting.inc"
#include "layout.inc"
#include "materials.inc"

RegionCamera (RX, RY, RW, RH)

#if (Pass != 1)
    #include "plate.inc"
#end

#include "controls.inc"
#include "meter.inc"

#macro KnobFrame (C, R, Frames)
    object { Knob (R, KnobStartAngle + KnobSweep * Frame / (Frames - 1)) translate P (C.x, C.y) }
#end
#macro SelectorFrame (C, R)
    object { SelectorKnob (R, (Frame - 1) * SelectorStep) translate P (C.x, C.y) }
#end

#declare Thing = union
{
    #switch (Control)
        #case (1) object { JewelLamp ((Frame = 1)) translate RectCentre (LampRect) } #break
        #case (2) object { BatToggle ((Frame = 0)) translate RectCentre (PowerSwitchRect) } #break
        #case (3) object { BatToggle ((Frame = 0)) translate RectCentre (ModeSwitchRect) } #break
        #case (4) object { BatToggle ((Frame = 0)) translate RectCentre (ExtScSwitchRect) } #break
        #case (5) SelectorFrame (CellCentre, 0.46) #break
        #case (6) SelectorFrame (VuLevelCentre, 0.46) #break
        #case (7) KnobFrame (EmphasisCentre, 0.60, 128) #break
        #case (8) KnobFrame (MixCentre, 0.60, 128) #break
        #case (9) KnobFrame (MakeupCentre, 0.60, 128) #break
        #case (10) KnobFrame (GainCentre, 0.88, 128) #break
        #case (11) KnobFrame (PeakRecCentre, 0.88, 128) #break
        #case (12) VuFace (Frame / 127) #break
        #else sphere { <0, -100, 0>, 0.001 }
    #end
}

#if (Control > 0)
    #switch (Pass)
        #case (0) object { Thing } #break
        #case (1)
            object { Thing }
            background { rgb 0 }
        #break
        #case (2) object { Thing no_image no_reflection } #break
    #end
#end
