// Start-up routine: brings up the application object, creates the main window
// and runs the message loop.
#include "DEV_Ava/DEV_Ava.h"
#include "platform/vcl/application.h"

int main(int argc, char** argv)
{
    try {
        Application->Initialize(argc, argv);
        Application->SetDesktopName("orvika");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const Exception& e) {
        Application->ShowException(e);
    }
    return 0;
}
