// The screens, bulletins and new-files list of a packet.
#include "door/packet/packet_extras.h"

#include "door/packet/new_files.h"
#include "door/packet/screens.h"

namespace jolto {

void AddPacketExtras(const PacketInput& in) {
  ScreenCopy copy{in.host,     in.progress, in.config, in.user, in.bbs.Config.DisplayFileDir,
                  in.work_dir, in.ansi};
  CopyScreens(copy);
  CopyBulletins(copy, in.send_help_file);
  BuildNewFilesList(NewFilesInput{in.host, in.progress, in.config, in.bbs, in.user,
                                  in.exit_info.ExitUser, in.work_dir, in.ansi});
}

}  // namespace jolto
