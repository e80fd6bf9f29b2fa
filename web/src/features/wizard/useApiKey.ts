// The key as typed, and whether it is shown in clear.
import { useCallback, useState } from 'react';

export function useApiKey() {
  const [apiKey, setApiKey] = useState('');
  const [visible, setVisible] = useState(false);
  const toggleVisible = useCallback(() => setVisible((current) => !current), []);
  const clear = useCallback(() => {
    setApiKey('');
    setVisible(false);
  }, []);
  return { apiKey, visible, setApiKey, toggleVisible, clear };
}
