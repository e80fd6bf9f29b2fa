// The icon of a client product: a terminal for the Codex editions, a six-stroke star otherwise.
import { Terminal } from 'lucide-react';

const STAR_ANGLES = [0, 30, 60, 90, 120, 150];

export function ClientIcon({ edition, size = 24 }: { edition: string; size?: number }) {
  if (edition.startsWith('codex')) return <Terminal size={size} strokeWidth={1.6} aria-hidden="true" />;
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" aria-hidden="true" className="client-icon">
      {STAR_ANGLES.map((angle) => (
        <line
          key={angle}
          x1="12"
          y1="2.5"
          x2="12"
          y2="21.5"
          stroke="currentColor"
          strokeWidth="1.8"
          transform={`rotate(${angle} 12 12)`}
        />
      ))}
    </svg>
  );
}
