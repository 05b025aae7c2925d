/*
 * Sets up the initial graphics state and applies ExtGState dictionaries to it. ProcessExtGS walks
 * the entries once, and each known key changes its setting in the graph, general, text or colour
 * state, while unknown keys are passed over. The result must not depend on the order of the
 * entries, so where two keys compete the code asks the dictionary whether the other one is
 * present.
 */
#include "engine/page/cpdf_allstates.h"

#include <algorithm>

#include "engine/parser/cpdf_objects.h"

void CPDF_AllStates::SetDefault() {
    m_ClipPath.SetNull();
    m_ColorState.New()->SetDefault();
    m_GraphState.New();
    m_GeneralState.New();
    m_TextState.New();
    m_CTM.SetIdentity();
    m_ParentMatrix.SetIdentity();
    m_TextMatrix.SetIdentity();
    m_TextLineMatrix.SetIdentity();
    m_TextLeading = 0;
    m_TextRise = 0;
    m_TextHorzScale = 1;
}

void CPDF_AllStates::ProcessExtGS(const CPDF_Dictionary* gs, CPDF_Document*) {
    if (!gs)
        return;
    for (const auto& entry : *gs) {
        const CFX_ByteString& key = entry.first;
        // References are resolved first; an entry that leads to nothing is skipped and keeps the
        // current setting.
        CPDF_Object* value = entry.second ? entry.second->GetDirect() : nullptr;
        if (!value)
            continue;
        if (key == "LW") {
            m_GraphState.GetModify()->m_LineWidth = value->GetNumber();
        } else if (key == "LC") {
            // Clamped before the cast so that the enum receives only 0, 1 or 2; a value of 7
            // becomes 2. The line join is treated likewise.
            int cap = std::min(std::max(value->GetInteger(), 0), 2);
            m_GraphState.GetModify()->m_LineCap = static_cast<CFX_GraphStateData::LineCap>(cap);
        } else if (key == "LJ") {
            int join = std::min(std::max(value->GetInteger(), 0), 2);
            m_GraphState.GetModify()->m_LineJoin = static_cast<CFX_GraphStateData::LineJoin>(join);
        } else if (key == "ML") {
            m_GraphState.GetModify()->m_MiterLimit = value->GetNumber();
        } else if (key == "D") {
            // The value is an array of pattern and phase: [[3 2] 1] stores dashes 3 and 2 with
            // phase 1. An empty or missing pattern clears the dashes, and at most 64 entries are
            // taken.
            const CPDF_Array* dash = value->AsArray();
            if (!dash || dash->GetCount() < 1)
                continue;
            const CPDF_Array* pattern = dash->GetArrayAt(0);
            CFX_GraphStateData* g = m_GraphState.GetModify();
            g->m_DashArray.clear();
            for (int i = 0; pattern && i < pattern->GetCount() && i < 64; ++i)
                g->m_DashArray.push_back(pattern->GetNumberAt(i));
            g->m_DashPhase = dash->GetNumberAt(1);
        } else if (key == "RI") {
            m_GeneralState.SetRenderIntent(value->GetString());
            // Reads back the intent just stored, so the general and the colour state hold the same
            // one.
            m_ColorState.SetRenderIntent(m_GeneralState.GetRenderIntent());
        } else if (key == "Font") {
            const CPDF_Array* font = value->AsArray();
            if (font && font->GetCount() >= 2) {
                CPDF_TextStateData* t = m_TextState.GetModify();
                t->m_pFontDict = font->GetDictAt(0);
                t->m_FontSize = font->GetNumberAt(1);
                // The loaded font, its widths and its name belong to the previous dictionary and
                // would be stale beside the new one.
                t->m_pFont = nullptr;
                t->m_pWidths.reset();
                t->m_FontName.Empty();
            }
        } else if (key == "BM") {
            // Of an array of modes only the first is considered. An empty name is stored as
            // "Normal".
            CFX_ByteString mode = value->IsArray() ? value->AsArray()->GetStringAt(0) : value->GetString();
            CPDF_GeneralStateData* g = m_GeneralState.GetModify();
            g->m_BlendMode = mode.IsEmpty() ? CFX_ByteString("Normal") : mode;
            g->m_BlendType = GetBlendTypeFromName(mode);
        } else if (key == "SMask") {
            CPDF_GeneralStateData* g = m_GeneralState.GetModify();
            if (value->IsDictionary()) {
                g->m_pSoftMask = value;
                // The matrix in force now is kept with the mask, because later changes to the CTM
                // must not move it. A value that is no dictionary, such as the name None, removes
                // the mask.
                g->m_SMaskMatrix = m_CTM;
            } else {
                g->m_pSoftMask = nullptr;
            }
        } else if (key == "CA") {
            // Limited to 0..1, so 1.5 counts as opaque.
            m_GeneralState.GetModify()->m_StrokeAlpha = std::min(std::max(value->GetNumber(), 0.0f), 1.0f);
        } else if (key == "ca") {
            m_GeneralState.GetModify()->m_FillAlpha = std::min(std::max(value->GetNumber(), 0.0f), 1.0f);
        } else if (key == "OP") {
            CPDF_GeneralStateData* g = m_GeneralState.GetModify();
            g->m_StrokeOP = value->GetInteger() != 0;
            // OP alone sets both flags. When op is present too, the fill flag is left to its own
            // branch, whichever entry comes first.
            if (!gs->KeyExist("op"))
                g->m_FillOP = g->m_StrokeOP;
        } else if (key == "op") {
            m_GeneralState.GetModify()->m_FillOP = value->GetInteger() != 0;
        } else if (key == "OPM") {
            m_GeneralState.GetModify()->m_OPMode = value->GetInteger();
        } else if (key == "BG" || key == "BG2") {
            // BG2 wins over BG wherever it stands in the dictionary; the UCR and TR pairs follow
            // the same rule.
            if (key == "BG" && gs->KeyExist("BG2"))
                continue;
            m_GeneralState.GetModify()->m_pBG = value;
        } else if (key == "UCR" || key == "UCR2") {
            if (key == "UCR" && gs->KeyExist("UCR2"))
                continue;
            m_GeneralState.GetModify()->m_pUCR = value;
        } else if (key == "HT") {
            m_GeneralState.GetModify()->m_pHT = value;
        } else if (key == "TR" || key == "TR2") {
            if (key == "TR" && gs->KeyExist("TR2"))
                continue;
            // Both names mean that no special transfer function applies, which the state expresses
            // as null.
            bool identity =
                value->IsName() && (value->GetString() == "Identity" || value->GetString() == "Default");
            m_GeneralState.GetModify()->m_pTR = identity ? nullptr : value;
        } else if (key == "FL") {
            m_GeneralState.GetModify()->m_Flatness = value->GetNumber();
        } else if (key == "SM") {
            m_GeneralState.GetModify()->m_Smoothness = value->GetNumber();
        } else if (key == "SA") {
            m_GeneralState.GetModify()->m_StrokeAdjust = value->GetInteger() != 0;
        } else if (key == "AIS") {
            m_GeneralState.GetModify()->m_AlphaSource = value->GetInteger() != 0;
        } else if (key == "TK") {
            m_GeneralState.GetModify()->m_TextKnockout = value->GetInteger() != 0;
        }
    }
}
