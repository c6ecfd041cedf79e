// The start-up benchmark's peer: a bare toolkit program that opens a frame and paints one
// 800 x 600 image, noting the end of its first paint as the editor notes its canvas's.
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/window.h>
#include <wx/wx.h>

#include "firstframe.h"

namespace {

class TPeerCanvas : public wxWindow {
 public:
  TPeerCanvas(wxWindow* parent, const wxBitmap& bitmap) : wxWindow(parent, wxID_ANY), mBitmap(bitmap) {
    Bind(wxEVT_PAINT, &TPeerCanvas::OnPaint, this);
  }

 private:
  void OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(mBitmap, 0, 0);
    NoteFirstFrame();
  }

  wxBitmap mBitmap;
};

class TPeerApp : public wxApp {
 public:
  bool OnInit() override {
    constexpr int kWidth = 800, kHeight = 600;
    wxImage image(kWidth, kHeight);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x, rgb += 3) {
        rgb[0] = static_cast<unsigned char>(x);
        rgb[1] = static_cast<unsigned char>(y);
        rgb[2] = 0x5A;
      }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Start-up peer", wxDefaultPosition, wxSize(900, 700));
    new TPeerCanvas(frame, wxBitmap(image));
    frame->Show(true);
    return true;
  }
};

}  // namespace

wxIMPLEMENT_APP(TPeerApp);
