// Below the card: the promise of a backup, and the way back to it once the client has one.
import { RotateCcw, ShieldCheck } from 'lucide-react';

interface BackupNoteProps {
  editionName: string;
  hasBackup: boolean;
  disabled: boolean;
  onOpenRestore: () => void;
}

export function BackupNote({ editionName, hasBackup, disabled, onOpenRestore }: BackupNoteProps) {
  return (
    <div className="below-card">
      <span className="below-card__hint">
        <ShieldCheck size={15} aria-hidden="true" />
        导入前自动备份原配置
      </span>
      {hasBackup && (
        <button type="button" className="text-button" disabled={disabled} onClick={onOpenRestore}>
          <RotateCcw size={14} aria-hidden="true" />
          恢复 {editionName} 配置
        </button>
      )}
    </div>
  );
}
